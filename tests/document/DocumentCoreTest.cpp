// The document's core over a window made from the real interface file: the set-up, the outline's
// rows, selection, the insertion target, expansion restore, the info line and sort display, and the
// change and meta-information tracking.
#include "DocumentTestSupport.h"

#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "document/QuillMarigoldWindow.h"
#include "support/ParamNames.h"

#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <map>

using doctest::DocumentFixture;
using platform::ui::ChangeKind;

namespace
{

// Walks the rows the outline shows at this moment. Children of a collapsed folder have no row, so
// one comparison of this list checks expansion, visibility and order together.
QStringList rowNames(QuillMarigoldOutlineView *outline)
{
    QStringList names;
    for (int row = 0; row < outline->numberOfRows(); ++row)
        names.append(outline->itemAtRow(row)->name());
    return names;
}

} // namespace

using DocumentSetUp = DocumentFixture;

// The later tests rest on what is checked here: the pane order, the starting rows and the count of
// four entries.
TEST_F(DocumentSetUp, WindowFromTheInterfaceFileShowsTreeInfoLineAndSortHeader)
{
    QuillMarigoldDocument *document = makeDocument();
    ASSERT_NE(document->window(), nullptr);
    // The qualified call picks the base class's version, so this checks that the document and its
    // base report the same window.
    EXPECT_EQ(document->window(), document->platform::ui::Document::window());
    // The window must be of the application's own class, since the event filtering tested further
    // down belongs to that class.
    EXPECT_NE(qobject_cast<QuillMarigoldWindow *>(document->window()), nullptr);
    ASSERT_NE(document->outlineView(), nullptr);
    ASSERT_NE(document->splitView(), nullptr);
    ASSERT_NE(document->scrollViewOfTextView(), nullptr);
    ASSERT_NE(document->textView(), nullptr);
    ASSERT_NE(document->infoField(), nullptr);
    ASSERT_NE(document->lockButton(), nullptr);
    EXPECT_EQ(document->scrollViewOfTextView()->widget(), document->textView());
    EXPECT_EQ(document->textView()->quillDocument(), document);
    // The outline has to be the first pane and the text the second; the divider test takes
    // splitter handle 1, the one between these two.
    EXPECT_EQ(document->splitView()->indexOf(document->outlineView()), 0);
    EXPECT_EQ(document->splitView()->indexOf(document->scrollViewOfTextView()), 1);

    // Stored expansion: A and AB open, B closed.
    EXPECT_EQ(rowNames(document->outlineView()), (QStringList{"A", "A1", "AB", "AB1", "B", "E"}));

    // The line is refreshed by hand before it is read. It counts entries and not folders: A1, AB1,
    // B1 and E make 4, and B1 counts although its folder B is closed and it has no row.
    document->updateInfoField();
    EXPECT_EQ(document->infoField()->text(), "Entries: 4");
    QuillMarigoldOutlineModel *model = document->outlineView()->outlineModel();
    // The same title, highlight and indicator as for sort mode -1 in the table of sort modes
    // below.
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name (A\u2013Z)");
    EXPECT_TRUE(model->isHeaderHighlighted());
    EXPECT_TRUE(model->hasHeaderIndicator());
    EXPECT_FALSE(model->data(model->indexOf(s["A"].get()), Qt::DecorationRole).value<QIcon>().isNull());
}

// The one flag is expected of both the header's highlight and its sort indicator, which go on and
// off together. Mode 7 stands for a value outside -1, 0 and 1 and must look like the unsorted mode
// 0.
struct SortDisplayCase {
    qint32 mode;
    const char *title;
    bool highlighted;
};

void PrintTo(const SortDisplayCase &c, std::ostream *os)
{
    *os << "sort mode " << c.mode;
}

class DocumentSortDisplay : public DocumentFixture, public ::testing::WithParamInterface<SortDisplayCase>
{
};

TEST_P(DocumentSortDisplay, HeaderFollowsTheRootsSortMode)
{
    QuillMarigoldDocument *document = makeDocument();
    // Only the root's mode is set, and the header is then asked to follow it, so the title must
    // come from the root and not from a folder or a selected secret.
    document->rootSecret()->setSortMode(GetParam().mode);
    document->updateSortModeDisplay();
    QuillMarigoldOutlineModel *model = document->outlineView()->outlineModel();
    EXPECT_EQ(model->headerTitle(), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(model->isHeaderHighlighted(), GetParam().highlighted);
    EXPECT_EQ(model->hasHeaderIndicator(), GetParam().highlighted);
}

INSTANTIATE_TEST_SUITE_P(Modes, DocumentSortDisplay,
                         ::testing::Values(SortDisplayCase{-1, "Name (A\u2013Z)", true},
                                           SortDisplayCase{1, "Name (Z\u2013A)", true},
                                           SortDisplayCase{0, "Name", false},
                                           SortDisplayCase{7, "Name", false}),
                         qmtest::PrintedName());

using DocumentInfoLine = DocumentFixture;

TEST_F(DocumentInfoLine, EmptyWhenLockedTotalOrVisibleOfTotal)
{
    QuillMarigoldDocument *document = makeDocument();
    document->updateInfoField();
    EXPECT_EQ(document->infoField()->text(), "Entries: 4");

    // Setting the flag alone does not touch the outline; the update from the root that follows
    // takes the change over. It must also refresh the info line, since the test does not do so
    // itself here: one of four entries is hidden, so 3 of 4.
    s["B1"]->setVisible(false);
    document->updateSecret(nullptr, true);
    EXPECT_EQ(document->infoField()->text(), "Entries shown: 3 of 4");

    // A locked document must not give away even the number of its entries, so the line is expected
    // to be empty and not to show a zero.
    document->setLocked(true);
    document->updateInfoField();
    EXPECT_TRUE(document->infoField()->text().isEmpty());

    // The info line ends where the lock button begins (with the toolbar's lock item, the button
    // shows during the countdown).
    document->setLocked(false);
    // Starts a countdown, so that the button takes up room beside the info line.
    document->setLockSeconds(300);
    document->updateInfoField();
    // Lets the pending layout run; without it the rectangles read next could be those from before
    // the button appeared.
    QApplication::processEvents();
    const QRect info = document->infoField()->geometry();
    const QRect button = document->lockButton()->geometry();
    // Adds x and width because QRect::right() is one less than that sum. Equality is allowed: the
    // line may touch the button but not run under it.
    EXPECT_LE(info.x() + info.width(), button.x());
    // The button keeps its natural width, so the info line has to take up the slack.
    EXPECT_EQ(button.width(), document->lockButton()->sizeHint().width());
}

// The counts after each road that changes the tree, its filter or the lock, as the next event
// (a countdown tick) shows them: the line was shown before, so counts kept from then must follow.
struct InfoCountCase {
    const char *name;
    // Gets the fixture's own map by reference, so a change can look up secrets by name and holds
    // the same objects as the document's tree.
    std::function<void(QuillMarigoldDocument *, std::map<std::string, Secret::Ptr> &)> change;
    // The exact text after the change. The form with "shown" is expected only while at least one
    // entry is hidden, and an empty text only while locked.
    const char *shown;
};

void PrintTo(const InfoCountCase &c, std::ostream *os)
{
    *os << c.name;
}

class DocumentInfoCounts : public DocumentFixture, public ::testing::WithParamInterface<InfoCountCase>
{
};

// The only refresh between the change and the check is the tick, or whatever the change itself
// sets off. A change that leaves outdated counts behind therefore shows up as the old text.
TEST_P(DocumentInfoCounts, FollowEveryChangeOfTheTree)
{
    QuillMarigoldDocument *document = makeDocument();
    document->setLockSeconds(300);
    // Calls the tick directly, so the test needs no waiting. This first tick makes the document
    // take its counts before the change; without it there would be no earlier counts that could go
    // stale, and the row would prove nothing.
    document->lockController().lockTimer();
    ASSERT_EQ(document->infoField()->text(), "Entries: 4");
    GetParam().change(document, s);
    document->lockController().lockTimer();
    EXPECT_EQ(document->infoField()->text(), QString::fromUtf8(GetParam().shown));
}

namespace
{

using Tree = std::map<std::string, Secret::Ptr>;

// The folder itself is not an entry, so adding it raises the count by two, from 4 to 6. It is
// built complete before it is inserted, so the count has to look inside the inserted folder.
Secret::Ptr folderOfTwo()
{
    auto folder = std::make_shared<Secret>(true, QStringLiteral("F"));
    folder->addChild(std::make_shared<Secret>(false, QStringLiteral("F1")));
    folder->addChild(std::make_shared<Secret>(false, QStringLiteral("F2")));
    return folder;
}

// Plays a whole drag through the outline's data source in the order a view would: write the items,
// validate, accept, end the session. A failed ASSERT leaves only this function, so the calling row
// goes on; the macros also require that it returns void.
void moveInto(QuillMarigoldDocument *document, const Secret::Ptr &secret, const Secret::Ptr &folder)
{
    QMimeData mime;
    ASSERT_TRUE(document->outlineSource().outlineViewWriteItemsToPasteboard({secret}, &mime));
    // Both calls get the same two variables, so accepting works with whatever validating left in
    // them. A copy is needed because the parameter is const.
    Secret::Ptr target = folder;
    qint32 childIndex = -1;
    ASSERT_EQ(document->outlineSource().outlineViewValidateDrop(&mime, target, childIndex, Qt::NoModifier),
              Qt::MoveAction);
    ASSERT_TRUE(document->outlineSource().outlineViewAcceptDrop(&mime, target, childIndex, Qt::NoModifier));
    // Ends the session before the next one starts; the row MoveOutOfHiddenFolder makes two drags
    // on the same document.
    document->outlineSource().outlineViewDraggingSessionEnded();
}

// Sets the text and then runs the search explicitly, as the toolbar item would. An empty text
// removes the filter. Matching ignores case and looks inside names: "1" finds A1, AB1 and B1, so 3
// of 4, and "b1" finds AB1 and B1, so 2 of 4.
void filterFor(QuillMarigoldDocument *document, const QString &text)
{
    document->quickFilter().searchField()->setText(text);
    document->quickFilter().searchUsingSearchToolbarItem(nullptr);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Roads, DocumentInfoCounts,
    ::testing::Values(
        InfoCountCase{"AddEntry",
                      [](QuillMarigoldDocument *d, Tree &s) {
                          // B is collapsed, so the new entry gets no row, yet it must be counted:
                          // 4 + 1 = 5.
                          d->editing().insertEntry(std::make_shared<Secret>(false, QStringLiteral("N")),
                                                   s["B"], false, -1);
                      },
                      "Entries: 5"},
        InfoCountCase{"AddFolderOfTwo",
                      [](QuillMarigoldDocument *d, Tree &) {
                          // Without a parent given, the folder still has to end up in the tree,
                          // and both of its entries are counted.
                          d->editing().insertEntry(folderOfTwo(), nullptr, false, -1);
                      },
                      "Entries: 6"},
        InfoCountCase{"AddEmptyFolder",
                      [](QuillMarigoldDocument *d, Tree &) {
                          // An empty folder changes the tree but not the number of entries, so the
                          // text stays as it was.
                          d->editing().insertEntry(std::make_shared<Secret>(true, QStringLiteral("N")),
                                                   nullptr, false, -1);
                      },
                      "Entries: 4"},
        InfoCountCase{"DeleteEntry",
                      [](QuillMarigoldDocument *d, Tree &s) { d->editing().doDelete({s["E"]}); },
                      "Entries: 3"},
        InfoCountCase{"DeleteFolderWithNested",
                      [](QuillMarigoldDocument *d, Tree &s) { d->editing().doDelete({s["A"]}); },
                      "Entries: 2"},
        InfoCountCase{"UndoDelete",
                      [](QuillMarigoldDocument *d, Tree &s) {
                          // Takes out A1 and AB1 with their folder, and E; only B1 is left.
                          d->editing().doDelete({s["A"], s["E"]});
                          // Makes the document show the count of the reduced tree first, so the
                          // undo has to replace that count and cannot pass with the one from
                          // before the deletion.
                          d->lockController().lockTimer();
                          d->editing().undo(nullptr);
                      },
                      "Entries: 4"},
        InfoCountCase{"HideFolder",
                      [](QuillMarigoldDocument *d, Tree &s) {
                          // Only the folder's flag changes; A1 and AB1 keep theirs. They still
                          // count as hidden because a folder above them is, which leaves B1 and E,
                          // 2 of 4.
                          s["A"]->setVisible(false);
                          d->updateSecret(nullptr, true);
                      },
                      "Entries shown: 2 of 4"},
        InfoCountCase{"HideEntryInsideHiddenFolder",
                      [](QuillMarigoldDocument *d, Tree &s) {
                          // B1 is hidden twice over, by its own flag and by its folder, and may be
                          // taken off only once: 4 - 1 = 3.
                          s["B"]->setVisible(false);
                          s["B1"]->setVisible(false);
                          d->updateSecret(nullptr, true);
                      },
                      "Entries shown: 3 of 4"},
        InfoCountCase{"MoveOutOfHiddenFolder",
                      [](QuillMarigoldDocument *d, Tree &s) {
                          // Empties A of everything but A1 while all is still visible, so that
                          // hiding A then hides exactly one entry.
                          moveInto(d, s["AB"], s["B"]);
                          s["A"]->setVisible(false);
                          d->updateSecret(nullptr, true);
                          // Shows and keeps the state with A1 hidden, 3 of 4, before the last move
                          // changes it.
                          d->lockController().lockTimer();
                          // A1 leaves the hidden folder for a visible one, so no entry is hidden
                          // any more. The plain form is expected although the folder A is still
                          // hidden, because folders do not count.
                          moveInto(d, s["A1"], s["B"]);
                      },
                      "Entries: 4"},
        InfoCountCase{"MoveIntoHiddenFolder",
                      [](QuillMarigoldDocument *d, Tree &s) {
                          // E is visible when it is moved and becomes hidden with its new folder.
                          // B1 and E are then hidden, which leaves A1 and AB1.
                          moveInto(d, s["E"], s["B"]);
                          s["B"]->setVisible(false);
                          d->updateSecret(nullptr, true);
                      },
                      "Entries shown: 2 of 4"},
        InfoCountCase{"FilterThenClear",
                      [](QuillMarigoldDocument *d, Tree &) {
                          filterFor(d, QStringLiteral("ab"));
                          // Lets the filtered counts be shown once, so clearing the filter must
                          // bring the full count back and not leave the filtered one.
                          d->lockController().lockTimer();
                          filterFor(d, QString());
                      },
                      "Entries: 4"},
        InfoCountCase{"FilterMatchingThree",
                      [](QuillMarigoldDocument *d, Tree &) { filterFor(d, QStringLiteral("1")); },
                      "Entries shown: 3 of 4"},
        InfoCountCase{"FilterMatchingOne",
                      [](QuillMarigoldDocument *d, Tree &) { filterFor(d, QStringLiteral("b1")); },
                      "Entries shown: 2 of 4"},
        InfoCountCase{"FilterMatchingNone",
                      [](QuillMarigoldDocument *d, Tree &) { filterFor(d, QStringLiteral("zz")); },
                      "Entries shown: 0 of 4"},
        InfoCountCase{"Lock",
                      [](QuillMarigoldDocument *d, Tree &) {
                          d->setLocked(true);
                          // Setting the flag and updating the lock are two steps; the second
                          // carries the new state over to the window.
                          d->lockController().updateLock();
                      },
                      ""},
        InfoCountCase{"LockAddUnlock",
                      [](QuillMarigoldDocument *d, Tree &s) {
                          d->setLocked(true);
                          d->lockController().updateLock();
                          // Added straight to the tree, past the document's editing methods, while
                          // the line is empty. Unlocking must therefore count afresh: counts kept
                          // from before the lock would still say 4.
                          s["B"]->addChild(std::make_shared<Secret>(false, QStringLiteral("N")));
                          d->setLocked(false);
                          d->lockController().updateLock();
                      },
                      "Entries: 5"}),
    qmtest::PrintedName());

// The names are selected in the order given, which matters: two rows hold the same pair in
// opposite order and must find the same ancestor.
struct SelectionCase {
    const char *name;
    std::vector<const char *> selected;
    const char *selectedSecret; // null: none
    int count;
    const char *commonAncestor; // null: none, "root": the root
};

class DocumentSelection : public DocumentFixture, public ::testing::WithParamInterface<SelectionCase>
{
};

TEST_P(DocumentSelection, SelectedSecretCountAndInsertionTarget)
{
    const SelectionCase &row = GetParam();
    QuillMarigoldDocument *document = makeDocument();
    // The first call replaces the selection and the later ones extend it. The names must be keys
    // of the fixture's map: an unknown one would be inserted as a null pointer, and selecting null
    // clears the selection.
    for (std::size_t i = 0; i < row.selected.size(); ++i)
        document->selectSecret(s[row.selected[i]].get(), i > 0);

    EXPECT_EQ(document->numberOfSelectedSecrets(), row.count);
    // A single secret is reported only when exactly one is selected; with two there is no selected
    // secret, though the count is 2.
    EXPECT_EQ(document->selectedSecret(), row.selectedSecret ? s[row.selectedSecret] : nullptr);
    // A selected folder is its own target, while an entry gives its parent. For several secrets it
    // is the nearest folder above all of them: A1 lies in A and AB1 in A's folder AB, so A; AB1
    // and B1 meet only at the root.
    const Secret::Ptr target = document->commonAncestorOfSelectedSecrets();
    // "root" is compared as a std::string because comparing the pointers would not compare the
    // text. The root has no name in the map, so it is taken from the document.
    if (!row.commonAncestor)
        EXPECT_EQ(target, nullptr);
    else if (std::string(row.commonAncestor) == "root")
        EXPECT_EQ(target, document->rootSecret());
    else
        EXPECT_EQ(target, s[row.commonAncestor]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentSelection,
    ::testing::Values(SelectionCase{"Nothing", {}, nullptr, 0, nullptr},
                      SelectionCase{"OneEntry", {"A1"}, "A1", 1, "A"},
                      SelectionCase{"OneFolderIsItsOwnTarget", {"AB"}, "AB", 1, "AB"},
                      SelectionCase{"TwoInOneBranch", {"A1", "AB1"}, nullptr, 2, "A"},
                      SelectionCase{"DeepFirstThenShallow", {"AB1", "A1"}, nullptr, 2, "A"},
                      SelectionCase{"TopLevelEntryAndDeepEntry", {"E", "AB1"}, nullptr, 2, "root"},
                      SelectionCase{"DifferentBranches", {"AB1", "B1"}, nullptr, 2, "root"},
                      SelectionCase{"TopLevelEntry", {"E"}, "E", 1, "root"}),
    [](const auto &info) { return std::string(info.param.name); });

// Shares the fixture with the table above but is a plain test and gets no row, so GetParam() must
// not be called in here.
TEST_F(DocumentSelection, SelectingRevealsOrdersAndDeselects)
{
    QuillMarigoldDocument *document = makeDocument();
    // B is collapsed: selecting B1 expands it first.
    document->selectSecret(s["B1"].get());
    EXPECT_TRUE(document->outlineView()->isItemExpanded(s["B"].get()));
    EXPECT_EQ(document->selectedSecret(), s["B1"]);

    // The selection comes back in row order, whatever the order of selecting.
    document->selectSecrets({s["E"], s["A1"], s["AB1"]});
    const std::vector<Secret::Ptr> selected = document->selectedSecrets();
    EXPECT_EQ(selected, (std::vector<Secret::Ptr>{s["A1"], s["AB1"], s["E"]}));

    // A secret without a row leaves the selection as it was.
    s["A1"]->setVisible(false);
    // Takes the row of A1 out of the outline; until then it could still be selected.
    document->updateSecret(nullptr, true);
    document->selectSecret(s["E"].get());
    document->selectSecret(s["A1"].get());
    EXPECT_EQ(document->selectedSecret(), s["E"]);

    // Null is the way to clear the selection, unlike a secret without a row, which is ignored.
    document->selectSecret(nullptr);
    EXPECT_EQ(document->numberOfSelectedSecrets(), 0);
    // An empty list with nothing selected must be accepted and leave the count at 0.
    document->selectSecrets({});
    EXPECT_EQ(document->numberOfSelectedSecrets(), 0);
}

using DocumentExpansion = DocumentFixture;

// The hard case is a folder stored as open inside one stored as closed: it has no row while its
// parent is closed, yet its state must not be lost. It is tried both below an open folder and at
// the top level.
TEST_F(DocumentExpansion, NestedFoldersComeBackAsStored)
{
    // root ─ Open (expanded) ─ Shut (collapsed) ─ OpenInShut (expanded) ─ x
    m_document = new QuillMarigoldDocument;
    // The tree is built by hand in the document's own root before the window exists, so the
    // outline finds it complete when it is set up.
    const RootSecret::Ptr root = m_document->rootSecret();
    const Secret::Ptr open = doctest::add(root, true, "Open", true);
    const Secret::Ptr shut = doctest::add(open, true, "Shut", false);
    const Secret::Ptr openInShut = doctest::add(shut, true, "OpenInShut", true);
    doctest::add(openInShut, false, "x");
    const Secret::Ptr shutTop = doctest::add(root, true, "ShutTop", false);
    const Secret::Ptr openInShutTop = doctest::add(shutTop, true, "OpenInShutTop", true);
    doctest::add(openInShutTop, false, "y");
    ASSERT_TRUE(m_document->makeWindowControllers());
    m_document->window()->show();

    // Starts at the root and has to go down into closed folders too; stopping at Shut would leave
    // OpenInShut closed.
    m_document->initExpansions(root.get());
    QuillMarigoldOutlineView *outline = m_document->outlineView();
    EXPECT_TRUE(outline->isItemExpanded(open.get()));
    EXPECT_FALSE(outline->isItemExpanded(shut.get()));
    // The outline has to answer for an item that has no row at this moment, since its parent Shut
    // is collapsed.
    EXPECT_TRUE(outline->isItemExpanded(openInShut.get()));
    EXPECT_FALSE(outline->isItemExpanded(shutTop.get()));
    EXPECT_TRUE(outline->isItemExpanded(openInShutTop.get()));
    // Nothing below Shut or ShutTop may show, however their children are stored.
    EXPECT_EQ(rowNames(outline), (QStringList{"Open", "Shut", "ShutTop"}));
    // The stored flags are as they were.
    EXPECT_TRUE(open->getExpandedFlag());
    // Opening and closing items during the restore must not be taken for the user's doing and
    // written back to the secrets.
    EXPECT_FALSE(shut->getExpandedFlag());
    EXPECT_TRUE(openInShut->getExpandedFlag());
    EXPECT_FALSE(shutTop->getExpandedFlag());
    EXPECT_TRUE(openInShutTop->getExpandedFlag());

    // Opening the collapsed folder shows its child open, as stored.
    outline->expandItem(shut.get());
    EXPECT_EQ(rowNames(outline), (QStringList{"Open", "Shut", "OpenInShut", "x", "ShutTop"}));
}

using DocumentChangeTracking = DocumentFixture;

TEST_F(DocumentChangeTracking, SelectionSetsTheFlagAndMarksUnsavedOnlyWhenAsked)
{
    // Both settings run in one test, each with a new document, so neither pass sees state from the
    // other.
    for (const bool markAsUnsaved : {false, true}) {
        SCOPED_TRACE(markAsUnsaved ? "MetaMarkAsUnsaved on" : "MetaMarkAsUnsaved off");
        setBool(oxel::keys::MetaMarkAsUnsaved, markAsUnsaved);
        QuillMarigoldDocument *document = makeDocument();
        // Set-up may itself have changed the selection or the expansion, so the test starts from a
        // cleared state and checks that both flags are off.
        document->updateChangeCount(ChangeKind::Cleared);
        ASSERT_FALSE(document->hasMetaInformationChanged());
        ASSERT_FALSE(document->isDocumentEdited());

        document->selectSecret(s["E"].get());
        EXPECT_TRUE(document->hasMetaInformationChanged());
        // The meta-information flag is set in either case; whether the document also counts as
        // edited depends on the setting alone.
        EXPECT_EQ(document->isDocumentEdited(), markAsUnsaved);

        // Clearing the change count has to reset the meta-information flag too, not only the
        // edited state.
        document->updateChangeCount(ChangeKind::Cleared);
        EXPECT_FALSE(document->hasMetaInformationChanged());
        EXPECT_FALSE(document->isDocumentEdited());
        delete m_document;
        // The fixture's member must not keep pointing at the deleted document.
        m_document = nullptr;
        // Drops the test's own references to the old tree; the next makeDocument() fills the map
        // again.
        s.clear();
    }
}

// Selecting a secret sets the meta-information flag, so a restore that puts the selection back
// disturbs another part of what it restores. The order of its steps therefore counts.
TEST_F(DocumentChangeTracking, SnapshotRestoresSelectionEditedStateAndFlag)
{
    QuillMarigoldDocument *document = makeDocument();
    document->selectSecrets({s["A1"], s["E"]});
    document->updateChangeCount(ChangeKind::Done);
    // Selecting has just set the flag, so it is taken back to get a snapshot whose edited state
    // and flag differ: true and false.
    document->setMetaInformationChanged(false);
    const auto edited = document->getChangeStateInformation();
    EXPECT_TRUE(edited->edited());
    EXPECT_FALSE(edited->metaInformationChanged());
    EXPECT_EQ(edited->selection(), (std::vector<Secret::Ptr>{s["A1"], s["E"]}));

    // Moves the document away from the snapshot, with another selection and a cleared edited
    // state, so that the restore has something to do.
    document->selectSecret(s["B1"].get());
    document->updateChangeCount(ChangeKind::Cleared);
    document->resetChangeStateInformation(edited);
    EXPECT_EQ(document->selectedSecrets(), (std::vector<Secret::Ptr>{s["A1"], s["E"]}));
    EXPECT_TRUE(document->isDocumentEdited());
    // Restoring the selection would set this flag, so the stored value has to win in the end.
    EXPECT_FALSE(document->hasMetaInformationChanged());

    // The opposite pair, not edited but with changed meta-information, together with an empty
    // selection. It shows that the two states are restored independently and that an empty stored
    // selection clears the current one.
    document->resetChangeStateInformation(
        std::make_shared<ChangeStateInformation>(false, true, std::vector<Secret::Ptr>{}));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->hasMetaInformationChanged());
    EXPECT_EQ(document->numberOfSelectedSecrets(), 0);

    document->resetChangeStateInformation(nullptr); // changes nothing
    // Still true from the snapshot before, so the null call has neither reset the flag nor failed.
    EXPECT_TRUE(document->hasMetaInformationChanged());
}

TEST_F(DocumentChangeTracking, EndEditLeavesSelectionEditedStateAndFlagAsTheyWere)
{
    QuillMarigoldDocument *document = makeDocument();
    // Gives endEdit() something to finish; the mark must be gone afterwards.
    s["A1"]->setJustCreated(true);
    document->selectSecret(s["A1"].get());
    // Comes after the selection, which has set the flag; otherwise the checks below could not tell
    // what endEdit() did.
    document->updateChangeCount(ChangeKind::Cleared);
    document->endEdit();
    EXPECT_EQ(document->selectedSecret(), s["A1"]);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->hasMetaInformationChanged());
    EXPECT_FALSE(s["A1"]->wasJustCreated());
}

struct GeometryChangeCase {
    const char *name;
    bool withPassword;
    // One of three ways to change the window's geometry. Each is run with and without a password,
    // which makes the six rows below.
    enum { Move, Resize, DragDivider } change;
};

class DocumentGeometryChange : public DocumentFixture,
                               public ::testing::WithParamInterface<GeometryChangeCase>
{
};

TEST_P(DocumentGeometryChange, SetsTheFlagOnlyWithAPassword)
{
    const GeometryChangeCase &row = GetParam();
    QuillMarigoldDocument *document = makeDocument();
    // Waits until the window is really on screen, so that moves and resizes that belong to showing
    // it are not taken for the change under test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    if (row.withPassword)
        document->setPassword(QStringLiteral("pw"));
    // Comes after the password is set, so that neither setting it nor showing the window counts as
    // the change.
    document->updateChangeCount(ChangeKind::Cleared);
    ASSERT_FALSE(document->hasMetaInformationChanged());

    switch (row.change) {
    case GeometryChangeCase::Move:
        // Relative to the current position, so the window really changes place wherever the window
        // system put it. The resize below works the same way.
        document->window()->move(document->window()->pos() + QPoint(30, 20));
        break;
    case GeometryChangeCase::Resize:
        document->window()->resize(document->window()->size() + QSize(40, 30));
        break;
    // The braces are needed because the branch declares variables with initialisers.
    case GeometryChangeCase::DragDivider: {
        // Handle 0 of a QSplitter is always hidden; handle 1 is the divider between the outline
        // and the text.
        QSplitterHandle *handle = document->splitView()->handle(1);
        ASSERT_NE(handle, nullptr);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, middle);
        // Built by hand so that the left button is in the event's button state: the splitter
        // handle ignores a move without it. The divider is dragged 40 pixels to the right.
        QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(40, 0)),
                         handle->mapToGlobal(QPointF(middle + QPoint(40, 0))), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, middle + QPoint(40, 0));
        break;
    }
    }
    // Delivers move and resize events that are still waiting; without it the flag could be read
    // too early.
    QApplication::processEvents();
    EXPECT_EQ(document->hasMetaInformationChanged(), row.withPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentGeometryChange,
    ::testing::Values(GeometryChangeCase{"MoveWithPassword", true, GeometryChangeCase::Move},
                      GeometryChangeCase{"MoveWithoutPassword", false, GeometryChangeCase::Move},
                      GeometryChangeCase{"ResizeWithPassword", true, GeometryChangeCase::Resize},
                      GeometryChangeCase{"ResizeWithoutPassword", false, GeometryChangeCase::Resize},
                      GeometryChangeCase{"DividerWithPassword", true, GeometryChangeCase::DragDivider},
                      GeometryChangeCase{"DividerWithoutPassword", false, GeometryChangeCase::DragDivider}),
    [](const auto &info) { return std::string(info.param.name); });

using DocumentFront = DocumentFixture;

// Covers no document at all, the order of opening, and a later activation that overrides that
// order.
TEST_F(DocumentFront, TopmostIsTheMostRecentlyActiveDocumentOrNone)
{
    EXPECT_EQ(QuillMarigoldDocument::topmost(), nullptr);
    platform::ui::DocumentController &controller = platform::ui::DocumentController::shared();
    // The shared controller does not know which class of document to make, so it is given a
    // factory. The cast further down relies on it.
    controller.setDocumentFactory([] { return new QuillMarigoldDocument; });
    platform::ui::Document *first = controller.openUntitledDocument(true);
    platform::ui::Document *second = controller.openUntitledDocument(true);
    EXPECT_EQ(QuillMarigoldDocument::topmost(), second);
    // Reports the activation directly, so the test does not depend on the window system granting
    // focus.
    controller.noteActivated(first);
    EXPECT_EQ(QuillMarigoldDocument::topmost(), first);
    // An untitled document has a null name, which isNull() tells apart from a name that is merely
    // empty.
    EXPECT_TRUE(static_cast<QuillMarigoldDocument *>(first)->documentFileName().isNull());
    // The controller is shared by the whole process, so the factory is taken back and does not
    // reach into later tests.
    controller.setDocumentFactory({});
}

using DocumentWindowEvents = DocumentFixture;

TEST_F(DocumentWindowEvents, UserInputPostsUpdateActionPointerMotionDoesNot)
{
    using platform::ui::EventKind;
    // First the rule itself is checked kind by kind, without any window; the part below sends one
    // event of each sort through a real window.
    const struct {
        EventKind kind;
        bool posts;
    } rows[] = {{EventKind::KeyDown, true},          {EventKind::KeyUp, true},
                {EventKind::MouseDown, true},        {EventKind::MouseUp, true},
                {EventKind::MouseDragged, true},     {EventKind::ScrollWheel, true},
                {EventKind::WindowSystem, true},     {EventKind::MouseMoved, false},
                {EventKind::MouseEntered, false},    {EventKind::MouseExited, false},
                {EventKind::ModifiersChanged, false}};
    for (const auto &row : rows)
        EXPECT_EQ(QuillMarigoldWindow::postsUpdateAction(row.kind), row.posts) << int(row.kind);

    QuillMarigoldDocument *document = makeDocument();
    // The native window handle used below exists only once the window has been created on the
    // platform side.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    int posted = 0;
    QObject observer;
    platform::ui::NotificationCenter::defaultCenter().addObserver(
        &observer, QStringLiteral("UpdateAction"), nullptr, [&](const platform::ui::Notification &n) {
            // The notification must name the document's window as its object, so that a listener
            // can tell which window had the input.
            EXPECT_EQ(n.object, document->window());
            ++posted;
        });
    // Events go to the native window, not to a widget, so they take the whole way through Qt that
    // real input takes.
    QWindow *native = document->window()->windowHandle();
    QMouseEvent moved(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(native, &moved);
    // Gives a notification that is merely queued the chance to arrive; otherwise a count of 0
    // would prove little.
    QApplication::processEvents();
    EXPECT_EQ(posted, 0);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(native, &key);
    QApplication::processEvents();
    // Exactly one for a key press, although the event is passed on from the native window to the
    // widgets.
    EXPECT_EQ(posted, 1);
}

using DocumentFocusChain = DocumentFixture;

TEST_F(DocumentFocusChain, TabMovesBetweenTextViewAndOutline)
{
    QuillMarigoldDocument *document = makeDocument();
    QWidget *window = document->window();
    window->activateWindow();
    // A widget reports focus only while its window is the active one, so the focus checks below
    // need this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // With the quick-filter item in the toolbar, Tab in the text goes to the search field;
    // without it, to the outline.
    document->textView()->setFocus();
    document->tabInTextViewPressed();
    EXPECT_TRUE(document->quickFilter().searchField()->hasFocus());
    platform::ui::Toolbar *bar = document->toolbarController().documentToolbar();
    // Looks the item up by its identifier and not by a fixed position, so the order of the toolbar
    // can change without harm.
    bar->removeItemAtIndex(int(bar->itemIdentifiers().indexOf(QStringLiteral("SearchToolbarItem"))));
    document->textView()->setFocus();
    document->tabInTextViewPressed();
    EXPECT_TRUE(document->outlineView()->hasFocus());

    document->tabInOutlineViewPressed();
    // Which widget comes next is left open. The focus only has to leave the outline and stay on
    // some widget of this same window.
    EXPECT_FALSE(document->outlineView()->hasFocus());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->window(), window);

    // The way back from the search field leads to the outline, even though its toolbar item was
    // removed above.
    document->quickFilter().tabInSearchFieldPressed();
    EXPECT_TRUE(document->outlineView()->hasFocus());

    QToolBar *toolbar = window->findChild<QToolBar *>(QStringLiteral("toolbar"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isVisible());
    // Called twice, to hide and to show again, so the toolbar ends as it began.
    document->toggleToolbar(nullptr);
    EXPECT_FALSE(toolbar->isVisible());
    document->toggleToolbar(nullptr);
    EXPECT_TRUE(toolbar->isVisible());
}

TEST_F(DocumentSetUp, OutlineAcceptsDropsOfSecretsAndFiles)
{
    QuillMarigoldDocument *document = makeDocument();
    EXPECT_TRUE(document->outlineView()->acceptDrops());
    // The order is part of the check: the outline's own type for dragged secrets comes first, the
    // list of file addresses second.
    EXPECT_EQ(document->outlineView()->outlineModel()->mimeTypes(),
              (QStringList{"QuillMarigoldSecretOutlineViewPboardType", "text/uri-list"}));
}

// The four flags stand in the order in which they are passed to the enumerator. Swapping two of
// them would still compile, since all are bool.
struct EnumeratorCase {
    const char *name;
    std::vector<const char *> selected;
    bool recursive;
    bool onlyVisible;
    bool withFolders;
    // Matters only while nothing is selected: the last row sets it with two entries selected and
    // still expects just those two.
    bool allIfNoneSelected;
    // Parents come before their children, and the result follows the order of the rows, not the
    // order of selecting.
    std::vector<const char *> expected; // in order
};

class DocumentSelectedEnumerator : public DocumentFixture,
                                   public ::testing::WithParamInterface<EnumeratorCase>
{
};

TEST_P(DocumentSelectedEnumerator, CollectsTheSelectionOrTheWholeTree)
{
    const EnumeratorCase &row = GetParam();
    QuillMarigoldDocument *document = makeDocument();
    // One hidden entry tells the visible-only rows from the others: the whole tree still lists B1,
    // while the visible entries are A1, AB1 and E.
    s["B1"]->setVisible(false); // hidden, as a quick filter hides it
    document->updateSecret(nullptr, true);
    for (std::size_t i = 0; i < row.selected.size(); ++i)
        document->selectSecret(s[row.selected[i]].get(), i > 0);

    // Overlaps are given once: with A and AB1 selected, AB1 is reached through A as well as by
    // itself, yet the result is A1, AB1.
    const auto enumerator = document->recursiveSelectedSecretsEnumerator(
        row.recursive, row.onlyVisible, row.withFolders, row.allIfNoneSelected);
    std::vector<Secret::Ptr> expected;
    for (const char *name : row.expected)
        expected.push_back(s[name]);
    // With nothing to enumerate there may be no array at all, so the pointer is tested before it
    // is read. A missing array is right only for a row that expects nothing.
    if (!enumerator->secretArray())
        EXPECT_TRUE(expected.empty());
    else
        EXPECT_EQ(*enumerator->secretArray(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentSelectedEnumerator,
    ::testing::Values(
        EnumeratorCase{"NothingSelectedNothingAsked", {}, true, false, true, false, {}},
        EnumeratorCase{"NothingSelectedWholeTree",
                       {},
                       true,
                       false,
                       true,
                       true,
                       {"A", "A1", "AB", "AB1", "B", "B1", "E"}},
        EnumeratorCase{"NothingSelectedVisibleEntries", {}, true, true, false, true, {"A1", "AB1", "E"}},
        EnumeratorCase{"NothingSelectedTopLevelOnly", {}, false, false, true, true, {"A", "B", "E"}},
        EnumeratorCase{"FolderWithItsSubtree", {"AB"}, true, false, true, false, {"AB", "AB1"}},
        EnumeratorCase{"FolderAloneNotRecursive", {"AB"}, false, false, true, false, {"AB"}},
        EnumeratorCase{"OverlappingSelectionOnce", {"A", "AB1"}, true, false, false, false, {"A1", "AB1"}},
        EnumeratorCase{"SelectedEntriesInRowOrder", {"E", "A1"}, false, false, true, true, {"A1", "E"}}),
    [](const auto &info) { return std::string(info.param.name); });

using DocumentReload = DocumentFixture;

TEST_F(DocumentReload, ReloadKeepsExpansionAndSelectionAndForgetsRemovedSecrets)
{
    QuillMarigoldDocument *document = makeDocument();
    // One of the two will be removed and the other must survive, which shows that the reload
    // corrects the selection and does not simply clear it.
    document->selectSecrets({s["AB1"], s["E"]});

    // A secret leaves the tree and nothing else holds it: the outline must not reach it again.
    const Secret::Ptr ab = s["AB"];
    // Removing the child drops the tree's reference and the erase below drops the test's. The
    // secret is gone while the outline still has a row for it.
    ASSERT_TRUE(ab->removeChild(s["AB1"]));
    s.erase("AB1");
    // Reloads from the folder that lost the child; it must do so without using the old row's
    // secret.
    document->updateSecret(ab.get(), true);

    EXPECT_EQ(rowNames(document->outlineView()), (QStringList{"A", "A1", "AB", "B", "E"}));
    EXPECT_TRUE(document->outlineView()->isItemExpanded(s["A"].get()));
    // AB stays open although it has become empty, so the next child added to it shows at once.
    EXPECT_TRUE(document->outlineView()->isItemExpanded(ab.get()));
    EXPECT_EQ(document->selectedSecrets(), (std::vector<Secret::Ptr>{s["E"]}));

    // New children show once their folder is reloaded.
    doctest::add(ab, false, "AB2");
    document->updateSecret(ab.get(), true);
    EXPECT_EQ(rowNames(document->outlineView()), (QStringList{"A", "A1", "AB", "AB2", "B", "E"}));
    document->updateSecret(nullptr, false);
    // One entry was removed and one added: A1, AB2, B1 and E make 4 again, and the update from the
    // root has refreshed the line without a separate call.
    EXPECT_EQ(document->infoField()->text(), "Entries: 4");
}

TEST_F(DocumentReload, ATreeReplacedByTheReaderShowsOnTheNextUpdate)
{
    QuillMarigoldDocument *document = makeDocument();
    document->selectSecret(s["E"].get());
    auto replacement = std::make_shared<RootSecret>();
    doctest::add(replacement, false, "Only");
    // Changes the tree only; the outline still shows rows of the old one until the update.
    document->setRootSecret(replacement);
    s.clear(); // the old tree goes; the outline must not keep showing it
    // The old secrets may already be destroyed at this point, so the outline has to rebuild from
    // the new root and must not compare with its old items by reading them.
    document->updateSecret(nullptr, true);
    EXPECT_EQ(rowNames(document->outlineView()), QStringList{"Only"});
    // E was selected in the old tree. Its selection must not pass to the row that now stands in
    // its place.
    EXPECT_EQ(document->numberOfSelectedSecrets(), 0);
    EXPECT_EQ(document->infoField()->text(), "Entries: 1");
}
