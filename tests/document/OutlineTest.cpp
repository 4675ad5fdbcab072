// The outline's classes over a stand-in document: the model (checked by Qt's model tester through
// random rounds of edits), the data source's rows of a locked or filtered tree, renaming in place,
// the keys, the type-ahead on a driven clock, the header's sort cycle, and drags and drops of
// secrets (inside a document, between two, refused ones) and of files. Then what the document adds
// around them in a window made from the real interface file: the lock, Delete and Tab, the end of a
// rename, the header's title, and the names a screen reader finds.
#include "DocumentTestSupport.h"

#include "document/OutlineDataSource.h"
#include "document/QuillMarigoldOutlineModel.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"
#include "support/ParamNames.h"

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <random>

using doctest::DocumentFixture;
using platform::ui::ChangeKind;

namespace
{

// The outline's document without the rest of its window: the outline and a text view in a plain
// window, the data source wired to them as the document wires it, the selection as the outline
// shows it. Insertion and import do what their rooms will; the text view's text is a string of
// the test's. The data source's selections are written down, in order.
class StandInDocument : public platform::ui::Document, public OutlineDataSource::Host
{
  public:
    // m_source takes a reference to this object while the members declared after it, the frame and
    // both view pointers, are not yet initialised. It can only be kept at that point; the first
    // calls back into the host may come once the body has made the views.
    StandInDocument() : m_root(std::make_shared<RootSecret>()), m_source(*this)
    {
        // The layout is installed on m_frame, so addWidget makes the frame the parent and owner of
        // both views. The class therefore keeps plain pointers and deletes neither view itself.
        auto *layout = new QHBoxLayout(&m_frame);
        m_outline = new QuillMarigoldOutlineView;
        m_text = new QuillMarigoldTextView;
        m_text->setDocument(this);
        layout->addWidget(m_outline);
        layout->addWidget(m_text);
        m_outline->outlineModel()->setRoot(m_root);
        m_outline->setDelegate(&m_source);
        m_outline->setAcceptDrops(true);
        // The three groups of connections below name this object as their context, which is what
        // lets the destructor cut them with disconnect(this). The selection model belongs to the
        // view's current model, so giving the view another model would silently end this
        // connection.
        connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { m_source.outlineViewSelectionDidChange(); });
        connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex &index) {
            m_source.outlineViewItemDidExpand(QuillMarigoldOutlineModel::secretAt(index));
        });
        // Qt emits collapsed once the row is already closed, so the data source hears of the
        // collapse after it has happened, whatever its method's name says.
        connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
            m_source.outlineViewItemWillCollapse(QuillMarigoldOutlineModel::secretAt(index));
        });
        connect(m_outline->header(), &QHeaderView::sectionClicked, this,
                [this](int column) { m_source.outlineViewShouldSelectTableColumn(column); });
        m_frame.show();
    }

    // The connections end on their own only in the QObject base's destructor, after the members
    // are gone. Deleting the views before then could still run the lambdas above on a
    // half-destroyed document, so all three senders are cut by hand first.
    ~StandInDocument() override
    {
        // The window's views go first, and tell the data source nothing on their way.
        m_outline->selectionModel()->disconnect(this);
        m_outline->disconnect(this);
        m_outline->header()->disconnect(this);
        // The tests' drag helper opens a drag and leaves it open. Ending it here keeps the dragged
        // secrets from staying reachable through the static draggedSecrets after their document
        // has gone.
        m_source.outlineViewDraggingSessionEnded();
    }

    OutlineDataSource &source() { return m_source; }
    QWidget *frame() { return &m_frame; }
    // The flag answers the data source and the model's switch empties the view. Both have to
    // change together, or the outline would show rows that the data source says do not exist.
    void setLocked(bool locked)
    {
        m_locked = locked;
        m_outline->outlineModel()->setShowsRows(!locked);
    }
    // Selects without writing to calls, so tests can set up a selection, including an extended
    // one, and leave the record alone. A null secret clears the selection whatever
    // byExtendingSelection says.
    void select(const Secret *secret, bool byExtendingSelection)
    {
        if (!secret) {
            m_outline->deselectAll();
            return;
        }
        // A row inside a closed folder cannot be selected visibly, so each folder above is opened
        // first, from the nearest outwards: for AB1 that is AB, then A. The walk stops at the
        // root, which has no row, or at null for a secret outside the tree.
        for (Secret::Ptr up = secret->parent(); up && up != m_root; up = up->parent())
            m_outline->expandItem(up.get());
        m_outline->selectItem(secret, byExtendingSelection);
    }

    const RootSecret::Ptr &rootSecret() const override { return m_root; }
    bool isLocked() const override { return m_locked; }
    QuillMarigoldOutlineView *outlineView() const override { return m_outline; }
    QuillMarigoldTextView *textView() const override { return m_text; }
    const Secret::Ptr &lastSelectedSecret() const override { return m_shown; }
    void setLastSelectedSecret(const Secret::Ptr &secret) override { m_shown = secret; }
    Secret::Ptr selectedSecret() const override
    {
        // Null stands for two cases, nothing selected and several selected. Callers that need to
        // tell them apart use selectedSecrets.
        const std::vector<Secret::Ptr> selection = selectedSecrets();
        return selection.size() == 1 ? selection.front() : nullptr;
    }
    std::vector<Secret::Ptr> selectedSecrets() const override
    {
        std::vector<Secret::Ptr> secrets;
        for (Secret *secret : m_outline->selectedItems())
            secrets.push_back(secret->shared_from_this());
        return secrets;
    }
    void selectSecret(const Secret *secret) override
    {
        // The record holds every call that comes this way, from the data source, from insertEntry
        // and from a test itself. A test that looks at calls should therefore read the last item
        // and not count on the list starting empty.
        calls.append("select " + (secret ? secret->name() : QStringLiteral("(none)")));
        select(secret, false);
    }
    void selectSecrets(const std::vector<Secret::Ptr> &secrets) override
    {
        calls.append("select " + QString::number(secrets.size()));
        std::vector<const Secret *> shown;
        for (const Secret::Ptr &secret : secrets) {
            // Folders above every secret are opened in this loop, and the selection is made once
            // at the end with the whole list. Selecting inside the loop would replace the earlier
            // choice each time unless it extended it.
            for (Secret::Ptr up = secret->parent(); up && up != m_root; up = up->parent())
                m_outline->expandItem(up.get());
            shown.push_back(secret.get());
        }
        m_outline->selectItems(shown);
    }
    // The text goes to the last selected secret, which the data source sets, and not to the
    // current selection. A null typedText leaves the stored data alone, while an empty string that
    // is not null would overwrite it with nothing. Folders are never written.
    void storeTextView() override
    {
        ++stores;
        if (m_shown && !m_shown->isFolder() && !typedText.isNull())
            m_shown->setRTFDData(typedText.toUtf8());
    }
    void updateTextView() override {}
    // Null and the root mean the same here: with updateChildren the whole model is reloaded,
    // without it no row is touched. Tests change the tree directly, so they call this with null
    // and true to bring the rows up to date.
    void updateSecret(Secret *secret, bool updateChildren) override
    {
        QuillMarigoldOutlineModel *model = m_outline->outlineModel();
        if (secret && secret != m_root.get())
            model->reloadItem(secret, updateChildren);
        else if (updateChildren)
            model->reloadData();
        // Called by hand because a reload need not emit selectionChanged, even when the rows that
        // were selected have gone. Without it the data source could go on holding the previous
        // secret.
        m_source.outlineViewSelectionDidChange();
    }
    // Folders open as their stored flags say.
    void initExpansions(Secret *secret) override
    {
        // The flag is read before anything opens, because opening a row reports to the data
        // source, which stores the folder as expanded. Read afterwards, it would be true for every
        // folder and none would close again.
        const bool wasExpanded = secret->getExpandedFlag();
        const bool isRoot = secret == m_root.get();
        if (!isRoot)
            m_outline->expandItem(secret);
        for (const Secret::Ptr &child : secret->childrenEnumerator())
            initExpansions(child.get());
        // Closing comes after the children are done, since a collapse is stored only while the
        // folder above counts as open. In the usual tree B is stored closed: it is opened, B1 is
        // visited, and B is closed again, which puts its flag back to false.
        if (!isRoot && !wasExpanded)
            m_outline->collapseItem(secret);
    }
    void updateSortModeDisplay() override { ++sortDisplays; }
    void updateChangeCount(ChangeKind kind) override { platform::ui::Document::updateChangeCount(kind); }
    void setMetaInformationChanged(bool changed) override { metaInformationChanged = changed; }

    bool insertEntry(const Secret::Ptr &secret, const Secret::Ptr &asChildOf, bool,
                     qint32 withNumber) override
    {
        // The old selection goes before the tree changes. If addChild then refuses, the method
        // returns false with nothing selected and no change counted, so a caller that wants the
        // selection back must restore it.
        m_outline->deselectAll();
        const Secret::Ptr parent = asChildOf ? asChildOf : Secret::Ptr(m_root);
        if (!parent->addChild(secret, withNumber))
            return false;
        // The reload has to come before the selection, because a secret that the model does not
        // know yet has no row to select.
        updateSecret(nullptr, true);
        selectSecret(secret.get());
        updateChangeCount(ChangeKind::Done);
        return true;
    }

    // Regular files become entries named after them; anything else is skipped.
    Secret::Ptr importFromFilenameEnumerator(const QStringList &paths, const Secret::Ptr &intoParent,
                                             const QString &) override
    {
        // With a folder given, the entries go into it and it is returned even when every path was
        // skipped, so the caller has to notice an empty folder. Without one, the first regular
        // file's entry is itself the result, and null means that no path was usable.
        Secret::Ptr parent = intoParent;
        for (const QString &path : paths) {
            const QFileInfo info(path);
            if (!info.isFile())
                continue;
            // completeBaseName drops only the last suffix: one.txt gives "one", and a.b.txt would
            // give "a.b".
            auto entry = std::make_shared<Secret>(false, info.completeBaseName());
            if (parent)
                parent->addChild(entry);
            else
                parent = entry;
        }
        return parent;
    }

    QString typedText; // what the text view shows for the selected entry; null: nothing typed
    int stores = 0;
    int sortDisplays = 0;
    bool metaInformationChanged = false;
    // The selections in the order made, as "select " and the name for one secret, "(none)" for
    // null, or the number of secrets for a list.
    QStringList calls;

  private:
    RootSecret::Ptr m_root;
    bool m_locked = false;
    Secret::Ptr m_shown;
    OutlineDataSource m_source;
    // Members are destroyed in reverse order, so the frame and its views go before the data source
    // they use as delegate, and the root goes last. Moving this declaration above m_source would
    // leave the views with a dangling delegate while they are destroyed.
    QWidget m_frame;
    QuillMarigoldOutlineView *m_outline = nullptr;
    QuillMarigoldTextView *m_text = nullptr;
};

// Reads the view from top to bottom as one flat list, so the contents of open folders are in it
// and those of closed folders and hidden secrets are not. Compare with childNames, which never
// asks the view.
QStringList rowNames(QuillMarigoldOutlineView *outline)
{
    QStringList names;
    for (int row = 0; row < outline->numberOfRows(); ++row)
        names.append(outline->itemAtRow(row)->name());
    return names;
}

// Reads one level of the tree itself, in its current sort order. Hidden children are included,
// which is how a test can see where a drop landed relative to a secret without a row.
QStringList childNames(const Secret::Ptr &folder)
{
    QStringList names;
    for (const Secret::Ptr &child : folder->childrenEnumerator())
        names.append(child->name());
    return names;
}

QStringList names(const std::vector<Secret::Ptr> &secrets)
{
    QStringList result;
    for (const Secret::Ptr &secret : secrets)
        result.append(secret->name());
    return result;
}

std::unique_ptr<QMimeData> fileDrop(const QList<QUrl> &urls)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

// A delegate of the outline alone, without a document: it records what the view asks of it.
class RecordingDelegate : public OutlineViewDelegate
{
  public:
    // One line for each rename or search, in the order they came. The drag and drop methods leave
    // no trace here and refuse everything.
    QStringList calls;

    // Only writes the request down and leaves the secret as it is. The name read here is therefore
    // still the old one, and the secret keeps it afterwards, which shows that the model itself
    // does not rename.
    void outlineViewSetObjectValueForTableColumnByItem(const QString &value, Secret *item) override
    {
        calls.append("rename " + item->name() + " to " + value);
    }
    void autoLocator(const QString &typed) override { calls.append("locate " + typed); }
    bool outlineViewWriteItemsToPasteboard(const std::vector<Secret::Ptr> &, QMimeData *) override
    {
        return false;
    }
    void outlineViewDraggingSessionEnded() override {}
    Qt::DropAction outlineViewValidateDrop(const QMimeData *, Secret::Ptr &, qint32 &,
                                           Qt::KeyboardModifiers) override
    {
        return Qt::IgnoreAction;
    }
    bool outlineViewAcceptDrop(const QMimeData *, const Secret::Ptr &, qint32, Qt::KeyboardModifiers) override
    {
        return false;
    }
};

} // namespace

// Tests find their secrets by name in the fixture's map s, filled as the trees are built. The map
// holds shared pointers, so a secret that was deleted or moved out of the tree can still be
// examined.
class Outline : public DocumentFixture
{
  protected:
    // A test's manual clock is a local of its body and no longer exists here, so the scheduler
    // pointer is reset before any view is destroyed. The beep handler can refer to a local counter
    // in the same way. The documents then go before the base fixture is taken down.
    void TearDown() override
    {
        platform::ui::setSchedulerForTesting(nullptr);
        platform::ui::setBeepHandlerForTesting({});
        m_standIns.clear();
        DocumentFixture::TearDown();
    }

    // An empty document, sorted as a new one is.
    StandInDocument *makeEmpty()
    {
        // The fixture owns the document and the caller gets a plain pointer. Each document has its
        // own allocation, so the pointer stays valid when a second document makes the vector grow.
        return m_standIns.emplace_back(std::make_unique<StandInDocument>()).get();
    }

    // root ─ A (expanded) ─ A1, AB (expanded) ─ AB1
    //      ─ B ─ B1
    //      ─ E
    StandInDocument *make()
    {
        // The tree is built without telling the model, so the order matters: the reload creates
        // the rows, and only then can initExpansions open and close them.
        StandInDocument *document = makeEmpty();
        buildTree(document->rootSecret());
        document->updateSecret(nullptr, true);
        document->initExpansions(document->rootSecret().get());
        return document;
    }

    // An unsorted document: root ─ F (expanded) ─ X, Y; A, B, C at the top level.
    StandInDocument *makeUnsorted()
    {
        StandInDocument *document = makeEmpty();
        const RootSecret::Ptr root = document->rootSecret();
        // Set before the children are added, so that F, A, B, C keep the order of adding. With a
        // new document's sorting, F would come after C, and drop positions inside a folder would
        // have no meaning.
        root->setSortMode(0);
        s["F"] = doctest::add(root, true, "F", true);
        s["X"] = doctest::add(s["F"], false, "X");
        s["Y"] = doctest::add(s["F"], false, "Y");
        for (const char *name : {"A", "B", "C"})
            s[name] = doctest::add(root, false, name);
        document->updateSecret(nullptr, true);
        document->initExpansions(root.get());
        return document;
    }

    // The returned data carries only what the data source wrote into it; the dragged secrets are
    // found through the open drag session. The helper does not end that session, so a test can
    // drop the same data until another drag starts or the session is ended.
    std::unique_ptr<QMimeData> drag(StandInDocument *from, const std::vector<const char *> &items)
    {
        std::vector<Secret::Ptr> secrets;
        for (const char *name : items)
            secrets.push_back(s[name]);
        auto mime = std::make_unique<QMimeData>();
        EXPECT_TRUE(from->source().outlineViewWriteItemsToPasteboard(secrets, mime.get()));
        return mime;
    }

    // Validates, then performs, the drop as the outline would; false when refused or nothing went in.
    static bool drop(StandInDocument *onto, const QMimeData *mime, Secret::Ptr item, qint32 childIndex,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::DropAction *operation = nullptr)
    {
        // The item and the index are this function's own copies, and validation may change both.
        // The drop below must use the changed values: E dropped onto the entry A1 of a sorted tree
        // is validated as A with index -1, and that is where it has to go.
        const Qt::DropAction answer =
            onto->source().outlineViewValidateDrop(mime, item, childIndex, modifiers);
        // Reported before the refusal is acted on, so a test can read IgnoreAction as well as the
        // operation of a drop that went through.
        if (operation)
            *operation = answer;
        return answer != Qt::IgnoreAction &&
               onto->source().outlineViewAcceptDrop(mime, item, childIndex, modifiers);
    }

    // Keyboard focus can be checked only in an active window. A failed ASSERT leaves just this
    // helper and not the test that called it, so the test goes on and its focus checks fail as
    // well.
    static void activate(QWidget *window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    std::vector<std::unique_ptr<StandInDocument>> m_standIns;
};

// What the document adds around its outline: the window from the interface file, the lock, the
// keys that leave the outline's own work, and the end of a rename when the window ends editing.
using OutlineInTheDocument = Outline;

// --- the model

TEST_F(Outline, ModelStaysConsistentThroughRandomEditsAndMatchesTheTree)
{
    auto root = std::make_shared<RootSecret>();
    QuillMarigoldOutlineModel model;
    // Attached before the root is set, so that the very first change of the model is checked too.
    // In Fatal mode a wrong signal or index stops the run at the edit that caused it, not at some
    // later lookup.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    model.setRoot(root);

    // A fixed seed makes a failing round come back when the same build is run again, and the trace
    // in the loop names that round.
    std::mt19937 random(20261219);
    // Every secret ever made stays in this list, including those moved out of the tree, so none is
    // destroyed during the test. The pick function skips the ones outside by comparing their root,
    // and its loop ends because the root itself always qualifies.
    std::vector<Secret::Ptr> nodes{root};
    const auto pick = [&](bool folderOnly) {
        for (;;) {
            const Secret::Ptr &node = nodes[random() % nodes.size()];
            if (node->root() == root && (!folderOnly || node->isFolder()))
                return node;
        }
    };
    // What the outline must show: every folder's visible children in the tree's order.
    const std::function<void(const Secret::Ptr &, const QModelIndex &)> compare =
        [&](const Secret::Ptr &folder, const QModelIndex &index) {
            // Each level is checked four ways: the number of rows, which secret a row stands for,
            // the way back from secret to index, and the parent of the index. An ASSERT in here
            // ends only the current call of the lambda, so outer levels still run.
            std::vector<Secret::Ptr> visible;
            for (const Secret::Ptr &child : folder->childrenEnumerator())
                if (child->isVisible())
                    visible.push_back(child);
            ASSERT_EQ(model.rowCount(index), int(visible.size()));
            for (int row = 0; row < int(visible.size()); ++row) {
                const QModelIndex child = model.index(row, 0, index);
                ASSERT_EQ(QuillMarigoldOutlineModel::secretAt(child), visible[std::size_t(row)].get());
                ASSERT_EQ(model.indexOf(visible[std::size_t(row)].get()), child);
                ASSERT_EQ(child.parent(), index);
                if (visible[std::size_t(row)]->isFolder())
                    compare(visible[std::size_t(row)], child);
            }
        };

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        switch (random() % 6) {
        case 0: { // add
            // About one new secret in three is a folder. With only fifty possible names, 300
            // rounds are likely to give siblings of the same name, so rows cannot be told apart by
            // name when the folder is sorted.
            auto secret = std::make_shared<Secret>(random() % 3 == 0, QString::number(random() % 50));
            pick(true)->addChild(secret);
            nodes.push_back(secret);
            model.reloadItem(secret->parent().get(), true);
            break;
        }
        case 1: { // rename, which re-sorts the folder
            const Secret::Ptr secret = pick(false);
            if (secret == root)
                break;
            secret->setName(QString::number(random() % 50));
            // Only the secret itself is reloaded, so the model has to find out on its own that the
            // new name may have moved the row among its siblings.
            model.reloadItem(secret.get(), false);
            break;
        }
        case 2: { // hide or show, as a filter does
            const Secret::Ptr secret = pick(false);
            if (secret == root)
                break;
            secret->setVisible(!secret->isVisible());
            model.reloadItem(secret->parent().get(), true);
            break;
        }
        case 3: { // move elsewhere, or out of the tree
            const Secret::Ptr secret = pick(false);
            const Secret::Ptr target = pick(true);
            // A folder cannot go into itself or into anything below it, because that would cut the
            // branch off from the root and close it into a ring.
            if (secret == root || target->isSelfOrDescendantOf(secret.get()))
                break;
            secret->parent()->removeChild(secret);
            // One time in four the secret stays out for good, as pick will not choose it again.
            // Otherwise the position runs from -1 to 3, which can lie beyond the end of the
            // target. The cast comes before the subtraction so that 0 becomes -1 and does not wrap
            // round.
            if (random() % 4 != 0)
                target->addChild(secret, qint32(random() % 5) - 1);
            // A move touches two folders, or one and nothing else, so the model is told to reload
            // as a whole instead of folder by folder.
            model.reloadData();
            break;
        }
        case 4:
            root->setSortMode(qint32(random() % 3) - 1);
            model.reloadData();
            break;
        case 5:
            model.setShowsRows(random() % 4 != 0);
            break;
        }
        // Opening everything now and then makes the attached view hold expanded rows and their
        // persistent indexes while later rounds edit the tree. A view that stayed closed would put
        // little strain on the model's signals.
        if (random() % 3 == 0)
            view.expandAll();
        if (model.showsRows())
            compare(root, QModelIndex());
        else
            ASSERT_EQ(model.rowCount(), 0);
        // Rows are shown again before the next round, so that a round that hid them does not leave
        // the following edits unchecked.
        model.setShowsRows(true);
    }
}

TEST_F(Outline, ARowThatARenameMovesMovesItsPersistentIndex)
{
    auto root = std::make_shared<RootSecret>();
    const Secret::Ptr a = doctest::add(root, false, "a");
    doctest::add(root, false, "b");
    doctest::add(root, false, "c");
    QuillMarigoldOutlineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRoot(root);
    // The new root sorts by name, so "a" starts at row 0. The persistent index is what the view's
    // selection and open rows rely on, and it has to follow the secret.
    const QPersistentModelIndex persistent = model.indexOf(a.get());
    ASSERT_EQ(persistent.row(), 0);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);

    // "z" sorts after "b" and "c", so the row goes from 0 to 2. The model has to report this as
    // one layout change: a reset would make the persistent index invalid, and the selection and
    // expansion of a real view would be lost.
    a->setName("z");
    model.reloadItem(a.get(), false);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(persistent.row(), 2);
    EXPECT_EQ(QModelIndex(persistent), model.indexOf(a.get()));

    // A name that leaves the row where it is only redraws it.
    QSignalSpy redraws(&model, &QAbstractItemModel::dataChanged);
    // "zz" still sorts last, so the row stays at 2 and the count of layout changes stays at 1.
    a->setName("zz");
    model.reloadItem(a.get(), false);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(redraws.count(), 1);
}

// --- rows of a locked and of a filtered document

TEST_F(Outline, ALockedDocumentShowsNoRowsAndRefusesEveryDrop)
{
    StandInDocument *document = make();
    auto mime = drag(document, {"E"});
    QTemporaryDir files;
    QFile file(files.filePath("note.txt"));
    // The file has to exist, so that the refusal below can only come from the lock and not from an
    // import that found nothing to read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto fileMime = fileDrop({QUrl::fromLocalFile(file.fileName())});

    document->setLocked(true);
    EXPECT_EQ(document->outlineView()->numberOfRows(), 0);
    EXPECT_EQ(document->outlineView()->model()->rowCount(), 0);
    EXPECT_EQ(document->source().outlineViewNumberOfChildrenOfItem(nullptr), 0);
    EXPECT_EQ(document->source().outlineViewChildOfItem(0, nullptr), nullptr);
    for (const QMimeData *data : {mime.get(), fileMime.get()}) {
        // Validation may rewrite both values, so each kind of data gets fresh ones.
        Secret::Ptr item = s["A"];
        qint32 index = -1;
        EXPECT_EQ(document->source().outlineViewValidateDrop(data, item, index, Qt::NoModifier),
                  Qt::IgnoreAction);
        // Called without regard to the validation's answer, to show that accepting a drop checks
        // the lock for itself. The folder's children are compared afterwards to prove that nothing
        // slipped in.
        EXPECT_FALSE(document->source().outlineViewAcceptDrop(data, s["A"], -1, Qt::NoModifier));
    }
    EXPECT_EQ(childNames(s["A"]), (QStringList{"A1", "AB"}));

    document->setLocked(false);
    // Back to the three top-level rows A, B and E. The data source and the model are asked
    // separately, because each has its own way of answering for a locked document.
    document->updateSecret(nullptr, true);
    EXPECT_EQ(document->source().outlineViewNumberOfChildrenOfItem(nullptr), 3);
    EXPECT_EQ(document->outlineView()->model()->rowCount(), 3);
}

TEST_F(OutlineInTheDocument, LockingHidesTheRowsAndUnlockingShowsThemAgain)
{
    QuillMarigoldDocument *document = makeDocument();
    // The real document has the flag and the lock controller as separate steps: updateLock carries
    // the new state to the window. The view, its model and the data source are then each asked for
    // their rows.
    document->setLocked(true);
    document->lockController().updateLock();
    EXPECT_EQ(document->outlineView()->numberOfRows(), 0);
    EXPECT_EQ(document->outlineView()->model()->rowCount(), 0);
    EXPECT_EQ(document->outlineSource().outlineViewNumberOfChildrenOfItem(nullptr), 0);

    document->setLocked(false);
    document->lockController().updateLock();
    document->updateSecret(nullptr, true);
    EXPECT_EQ(document->outlineView()->model()->rowCount(), 3);
}

TEST_F(Outline, HiddenSecretsHaveNoRowAndADropBetweenVisibleRowsLandsBetweenThem)
{
    StandInDocument *document = makeUnsorted();
    const Secret::Ptr hidden = doctest::add(s["F"], false, "hidden"); // X, Y, hidden
    const Secret::Ptr z = doctest::add(s["F"], false, "Z");           // X, Y, hidden, Z
    hidden->setVisible(false);
    document->updateSecret(s["F"].get(), true);
    EXPECT_EQ(rowNames(document->outlineView()), (QStringList{"F", "X", "Y", "Z", "A", "B", "C"}));
    // The data source counts visible children only: X is 0, Y is 1, and Z is 2, although Z is
    // child 3 in the tree.
    EXPECT_EQ(document->source().outlineViewChildOfItem(2, s["F"].get()), z);

    // Between Y and Z (visible rows 1 and 2): before Z, after the hidden one.
    auto mime = drag(document, {"A"});
    // The index 2 counts visible rows and has to be translated to the tree, where Z is child 3.
    // Used as it stands, 2 would put A before the hidden secret.
    ASSERT_TRUE(drop(document, mime.get(), s["F"], 2));
    EXPECT_EQ(childNames(s["F"]), (QStringList{"X", "Y", "hidden", "A", "Z"}));
}

// --- renaming

struct OutlineRenameKeyCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// GoogleTest calls this to print a parameter. Without it a failing row would be shown as the bytes
// of the struct. The same holds for the other PrintTo functions below.
void PrintTo(const OutlineRenameKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutlineRename : public Outline, public ::testing::WithParamInterface<OutlineRenameKeyCase>
{
};

TEST_P(OutlineRename, AnEditEndedByTheKeyRenamesResortsAndKeepsTheRow)
{
    StandInDocument *document = make();
    QuillMarigoldOutlineView *outline = document->outlineView();
    document->selectSecret(s["A1"].get());
    // Cleared after the selection is made, so that the edited mark at the end can come only from
    // the rename.
    document->updateChangeCount(ChangeKind::Cleared);
    QTest::keyClick(outline, Qt::Key_Return);
    ASSERT_TRUE(outline->isEditing());
    auto *editor = qobject_cast<QLineEdit *>(outline->indexWidget(outline->currentIndex()));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), "A1"); // all of the name, ready to be typed over

    editor->setText("Zeta");
    // Qt's views usually take Tab and Backtab in an editor as a wish to edit the neighbouring row.
    // Here all three keys must simply end the edit, which is why the test checks that no editor is
    // open afterwards.
    QTest::keyClick(editor, GetParam().key, GetParam().modifiers);
    // Qt's item delegate commits a Return through a queued call, so the new name arrives only when
    // events are processed.
    QApplication::processEvents();
    EXPECT_FALSE(outline->isEditing());
    EXPECT_EQ(s["A1"]->name(), "Zeta");
    EXPECT_EQ(childNames(s["A"]), (QStringList{"AB", "Zeta"}));
    // The rows were A, A1, AB, AB1, B, E. "Zeta" sorts after AB, so the renamed row goes from 1 to
    // 3, below AB1, which AB shows inside itself. The selection has to move with the secret and
    // not stay at row 1.
    EXPECT_EQ(rowNames(outline), (QStringList{"A", "AB", "AB1", "Zeta", "B", "E"}));
    EXPECT_EQ(document->selectedSecret(), s["A1"]);
    EXPECT_EQ(outline->selectedRow(), 3);
    EXPECT_TRUE(document->isDocumentEdited());
}

INSTANTIATE_TEST_SUITE_P(Keys, OutlineRename,
                         ::testing::Values(OutlineRenameKeyCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                           OutlineRenameKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier},
                                           OutlineRenameKeyCase{"Backtab", Qt::Key_Backtab,
                                                                Qt::ShiftModifier}),
                         qmtest::PrintedName());

TEST_F(Outline, ARenameToTheSameNameIsNoChange)
{
    StandInDocument *document = make();
    document->selectSecret(s["E"].get());
    document->updateChangeCount(ChangeKind::Cleared);
    document->source().outlineViewSetObjectValueForTableColumnByItem("E", s["E"].get());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(s["E"]->name(), "E");
}

TEST_F(OutlineInTheDocument, EndEditCountsANameTypedButNotYetCommitted)
{
    QuillMarigoldDocument *document = makeDocument();
    QuillMarigoldOutlineView *outline = document->outlineView();
    document->selectSecret(s["E"].get());
    document->updateChangeCount(ChangeKind::Cleared);
    outline->editRow(outline->rowForItem(s["E"].get()));
    auto *editor = qobject_cast<QLineEdit *>(outline->indexWidget(outline->currentIndex()));
    ASSERT_NE(editor, nullptr);
    // The text is set without any key, so the edit is still pending. endEdit has to commit it
    // before it closes the editor, or the name would be lost when the window saves or closes.
    editor->setText("Epsilon");
    document->endEdit();
    EXPECT_EQ(s["E"]->name(), "Epsilon");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(outline->isEditing());
    EXPECT_EQ(document->selectedSecret(), s["E"]);
}

// The three rows show that both conditions are needed: the secret has to be new and it has to be
// an entry. A new folder has no text to type into, so the outline keeps the focus.
struct OutlineRenameFocusCase {
    const char *name;
    const char *secret;
    bool justCreated;
    bool textGetsFocus;
};

void PrintTo(const OutlineRenameFocusCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutlineRenameFocus : public Outline, public ::testing::WithParamInterface<OutlineRenameFocusCase>
{
};

TEST_P(OutlineRenameFocus, ANewEntryPassesTheFocusToItsTextOthersKeepItInTheOutline)
{
    const OutlineRenameFocusCase &row = GetParam();
    StandInDocument *document = make();
    activate(document->frame());
    const Secret::Ptr secret = s[row.secret];
    secret->setJustCreated(row.justCreated);
    document->selectSecret(secret.get());
    // The focus starts in the text view, so the rows that expect it in the outline prove that the
    // rename moves it there and does not just leave it where it was.
    document->textView()->setFocus();
    document->source().outlineViewSetObjectValueForTableColumnByItem("Renamed", secret.get());
    EXPECT_EQ(QApplication::focusWidget() == document->textView(), row.textGetsFocus);
    EXPECT_EQ(QApplication::focusWidget() == document->outlineView(), !row.textGetsFocus);
    // The rename uses the mark up in every case, so a second rename of the same secret counts as
    // one of an existing secret.
    EXPECT_FALSE(secret->wasJustCreated());
    EXPECT_EQ(document->selectedSecret(), secret);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutlineRenameFocus,
                         ::testing::Values(OutlineRenameFocusCase{"NewEntry", "E", true, true},
                                           OutlineRenameFocusCase{"ExistingEntry", "E", false, false},
                                           OutlineRenameFocusCase{"NewFolder", "B", true, false}),
                         qmtest::PrintedName());

// --- keys

struct OutlineArrowCase {
    const char *name;
    std::vector<const char *> selected; // in the order of selecting; the last is the current row
    Qt::Key key;
    std::vector<const char *> selectedAfter;
    std::vector<const char *> expandedAfter; // of A, AB, B
};

void PrintTo(const OutlineArrowCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutlineArrows : public Outline, public ::testing::WithParamInterface<OutlineArrowCase>
{
};

TEST_P(OutlineArrows, RightOpensAFolderLeftClosesItOrTheFolderAbove)
{
    const OutlineArrowCase &row = GetParam();
    StandInDocument *document = make();
    // The first secret replaces the selection and the others extend it, which makes the last one
    // the current row. For "E", "AB1" the key therefore works from AB1.
    for (std::size_t i = 0; i < row.selected.size(); ++i)
        document->select(s[row.selected[i]].get(), i > 0);
    QTest::keyClick(document->outlineView(), row.key);

    QStringList expected;
    for (const char *name : row.selectedAfter)
        expected.append(QString::fromLatin1(name));
    EXPECT_EQ(names(document->selectedSecrets()), expected);
    QStringList expanded;
    for (const char *folder : {"A", "AB", "B"})
        if (document->outlineView()->isItemExpanded(s[folder].get()))
            expanded.append(QString::fromLatin1(folder));
    QStringList expectedExpanded;
    for (const char *name : row.expandedAfter)
        expectedExpanded.append(QString::fromLatin1(name));
    EXPECT_EQ(expanded, expectedExpanded);
}

// The tree starts with A and AB open and B closed, so an expansion of A and AB means that nothing
// changed. Left on the entry AB1 closes AB, the folder around it, and selects AB, as its own row
// has just disappeared. With several rows selected only that folder stays selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineArrows,
    ::testing::Values(OutlineArrowCase{"RightOpensFolder", {"B"}, Qt::Key_Right, {"B"}, {"A", "AB", "B"}},
                      OutlineArrowCase{"RightOnEntryDoesNothing", {"E"}, Qt::Key_Right, {"E"}, {"A", "AB"}},
                      OutlineArrowCase{"LeftClosesOpenFolder", {"AB"}, Qt::Key_Left, {"AB"}, {"A"}},
                      OutlineArrowCase{"LeftOnEntryClosesItsFolder", {"AB1"}, Qt::Key_Left, {"AB"}, {"A"}},
                      OutlineArrowCase{
                          "LeftOnClosedTopFolderDoesNothing", {"B"}, Qt::Key_Left, {"B"}, {"A", "AB"}},
                      OutlineArrowCase{"LeftOnTopEntryDoesNothing", {"E"}, Qt::Key_Left, {"E"}, {"A", "AB"}},
                      OutlineArrowCase{"LeftWithSeveralLeavesOne", {"E", "AB1"}, Qt::Key_Left, {"AB"}, {"A"}},
                      OutlineArrowCase{"NothingSelected", {}, Qt::Key_Left, {}, {"A", "AB"}}),
    qmtest::PrintedName());

TEST_F(Outline, ReturnOpensOnlyASelectedRowAndDeleteIsRequested)
{
    StandInDocument *document = make();
    QuillMarigoldOutlineView *outline = document->outlineView();
    QSignalSpy deletes(outline, &QuillMarigoldOutlineView::deleteRequested);
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_FALSE(outline->isEditing());
    // Nothing is selected yet, and the view still asks for the delete. Whoever receives the signal
    // has to cope with an empty selection.
    QTest::keyClick(outline, Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 1);
    QTest::keyClick(outline, Qt::Key_Backspace);
    EXPECT_EQ(deletes.count(), 2);
    document->selectSecret(s["B"].get());
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_TRUE(outline->isEditing());
    EXPECT_EQ(outline->currentIndex(), outline->outlineModel()->indexOf(s["B"].get()));
}

TEST_F(OutlineInTheDocument, DeleteKeyDeletesTheSelectionThroughTheDocument)
{
    // With the question switched on, the delete would wait for an answer in a dialog and the test
    // would not get past the key.
    setBool(oxel::keys::AskBeforeDeleting, false);
    QuillMarigoldDocument *document = makeDocument();
    document->selectSecret(s["E"].get());
    QTest::keyClick(document->outlineView(), Qt::Key_Delete);
    EXPECT_EQ(s["E"]->parent(), nullptr);
    EXPECT_EQ(childNames(document->rootSecret()), (QStringList{"A", "B"}));
}

struct OutlineTabCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool leaves;
};

void PrintTo(const OutlineTabCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutlineTab : public Outline, public ::testing::WithParamInterface<OutlineTabCase>
{
};

// The document's focus chain, from a window of the interface file.
TEST_P(OutlineTab, TabLeavesTheOutlineUnlessShiftControlOrCommandIsHeld)
{
    QuillMarigoldDocument *document = makeDocument();
    activate(document->window());
    // Both the active window and the focus are needed before the key: an outline without the focus
    // would count as left in every row of the table.
    document->outlineView()->setFocus();
    ASSERT_TRUE(document->outlineView()->hasFocus());
    QTest::keyClick(document->outlineView(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(!document->outlineView()->hasFocus(), GetParam().leaves);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutlineTab,
                         ::testing::Values(OutlineTabCase{"Plain", Qt::Key_Tab, Qt::NoModifier, true},
                                           OutlineTabCase{"Alt", Qt::Key_Tab, Qt::AltModifier, true},
                                           OutlineTabCase{"Shift", Qt::Key_Backtab, Qt::ShiftModifier, false},
                                           OutlineTabCase{"Ctrl", Qt::Key_Tab, Qt::ControlModifier, false},
                                           OutlineTabCase{"Meta", Qt::Key_Tab, Qt::MetaModifier, false}),
                         qmtest::PrintedName());

// --- type-ahead

TEST_F(Outline, TheViewAndItsModelSpeakOnlyToTheirDelegateAndSignals)
{
    // Declared before the outline, so the clock is destroyed after it and a search still pending
    // in the view never refers to a clock that has gone.
    platform::ui::ManualScheduler clock;
    platform::ui::setSchedulerForTesting(&clock);
    auto root = std::make_shared<RootSecret>();
    const Secret::Ptr entry = doctest::add(root, false, "E");
    QuillMarigoldOutlineView outline;
    outline.outlineModel()->setRoot(root);
    const QModelIndex index = outline.outlineModel()->indexOf(entry.get());
    // Without a delegate a name cannot be edited.
    EXPECT_FALSE(outline.outlineModel()->setData(index, "F", Qt::EditRole));

    RecordingDelegate delegate;
    outline.setDelegate(&delegate);
    // The model reports success once the delegate has been told. This delegate changes nothing, so
    // the record below still reads "rename E to F" with the old name.
    EXPECT_TRUE(outline.outlineModel()->setData(index, "F", Qt::EditRole));
    QTest::keyClick(&outline, Qt::Key_A);
    QTest::keyClick(&outline, Qt::Key_B);
    // 0.6 seconds is past the half second of quiet, so the two letters go out as one search. They
    // arrive in lower case because the keys were sent without Shift.
    clock.advance(0.6);
    EXPECT_EQ(delegate.calls, (QStringList{"rename E to F", "locate ab"}));

    QSignalSpy tabs(&outline, &QuillMarigoldOutlineView::tabPressed);
    QSignalSpy deletes(&outline, &QuillMarigoldOutlineView::deleteRequested);
    QTest::keyClick(&outline, Qt::Key_Tab);
    QTest::keyClick(&outline, Qt::Key_Delete);
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(deletes.count(), 1);
}

TEST_F(Outline, LettersWithinHalfASecondMakeOneSearchAPauseMakesTwo)
{
    platform::ui::ManualScheduler clock;
    platform::ui::setSchedulerForTesting(&clock);
    StandInDocument *document = make();
    QuillMarigoldOutlineView *outline = document->outlineView();

    QTest::keyClick(outline, Qt::Key_A, Qt::NoModifier);
    clock.advance(0.4);
    QTest::keyClick(outline, Qt::Key_B, Qt::NoModifier);
    EXPECT_EQ(outline->autoLocatorString(), "ab");
    clock.advance(0.4); // 0.8 s after the first letter, 0.4 s after the second: still collecting
    EXPECT_TRUE(document->selectedSecrets().empty());
    // Keys that are not collected leave the pending search alone.
    QTest::keyClick(outline, Qt::Key_Down);
    // This makes 0.51 seconds since the second letter, just over the limit. Each letter restarts
    // the wait: measured from the first letter, the search would already have run at 0.5 and the
    // empty selection above would have failed.
    clock.advance(0.11);
    EXPECT_EQ(document->selectedSecret(), s["AB"]);
    EXPECT_TRUE(outline->autoLocatorString().isEmpty());

    // The text was emptied when the search ran, so this letter starts a new one. If it had been
    // kept, the outline would look for "abe" and find nothing.
    QTest::keyClick(outline, Qt::Key_E, Qt::NoModifier);
    clock.advance(0.6);
    EXPECT_EQ(document->selectedSecret(), s["E"]);
    QTest::keyClick(outline, Qt::Key_B, Qt::NoModifier);
    clock.advance(0.6);
    EXPECT_EQ(document->selectedSecret(), s["B"]);
}

TEST_F(Outline, TheTypeAheadCollectsCharactersFromSpaceThroughU0100)
{
    platform::ui::ManualScheduler clock;
    platform::ui::setSchedulerForTesting(&clock);
    StandInDocument *document = make();
    QuillMarigoldOutlineView *outline = document->outlineView();
    const struct {
        char16_t character;
        bool collected;
    } rows[] = {{0x20, true}, {0xE9, true}, {0x100, true}, {0x101, false}, {0x7F, false}, {0x1F, false}};
    for (const auto &row : rows) {
        const QString before = outline->autoLocatorString();
        // The key code says nothing, so the character in the event's text alone decides. 0x7F lies
        // between the two ends of the range and is still left out, as it is a control character.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(row.character)));
        QApplication::sendEvent(outline, &key);
        // The clock stands still during the whole loop, so the text only grows and each row is
        // judged by the difference. It ends with three characters.
        EXPECT_EQ(outline->autoLocatorString().size() - before.size(), row.collected ? 1 : 0)
            << int(row.character);
    }
}

struct OutlineTypeAheadCase {
    const char *name;
    const char *typed;
    const char *hide;  // a secret hidden by the filter first, or null
    const char *found; // null: none, a beep
};

void PrintTo(const OutlineTypeAheadCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutlineTypeAhead : public Outline, public ::testing::WithParamInterface<OutlineTypeAheadCase>
{
};

TEST_P(OutlineTypeAhead, SelectsTheFirstVisibleSecretWhoseNameBeginsWithTheLetters)
{
    const OutlineTypeAheadCase &row = GetParam();
    int beeps = 0;
    // The handler counts in a local variable, so it must not outlive the test; the fixture's
    // TearDown removes it.
    platform::ui::setBeepHandlerForTesting([&] { ++beeps; });
    StandInDocument *document = make();
    if (row.hide) {
        s[row.hide]->setVisible(false);
        document->updateSecret(nullptr, true);
    }
    // A1 is selected first so that a failed search can be seen to leave the selection alone. The
    // text then goes straight to the data source, which needs no keys and no clock.
    document->selectSecret(s["A1"].get());
    document->source().autoLocator(QString::fromUtf8(row.typed));
    if (row.found) {
        EXPECT_EQ(document->selectedSecret(), s[row.found]);
        EXPECT_EQ(document->calls.back(), QStringLiteral("select ") + row.found);
        EXPECT_EQ(beeps, 0);
    } else {
        EXPECT_EQ(document->selectedSecret(), s["A1"]);
        EXPECT_EQ(beeps, 1);
    }
}

// The search goes through the tree and not through the rows: "a" finds A before A1 and AB because
// a folder comes before its contents, and B1 is found although B is closed. Hiding AB also hides
// AB1 from the search, though AB1 itself is still marked visible.
INSTANTIATE_TEST_SUITE_P(Cases, OutlineTypeAhead,
                         ::testing::Values(OutlineTypeAheadCase{"AnyCase", "aB", nullptr, "AB"},
                                           OutlineTypeAheadCase{"DepthFirst", "a", nullptr, "A"},
                                           OutlineTypeAheadCase{"InsideAClosedFolder", "b1", nullptr, "B1"},
                                           OutlineTypeAheadCase{"NameShorterThanText", "AB1x", nullptr,
                                                                nullptr},
                                           OutlineTypeAheadCase{"BelowAHiddenFolder", "ab1", "AB", nullptr},
                                           OutlineTypeAheadCase{"HiddenItself", "e", "E", nullptr}),
                         qmtest::PrintedName());

// --- sort cycle

TEST_F(Outline, HeaderClicksCycleDescendingByNumberAscendingAndKeepTheSelection)
{
    StandInDocument *document = make();
    QuillMarigoldOutlineView *outline = document->outlineView();
    document->selectSecrets({s["AB1"], s["E"]});
    document->setMetaInformationChanged(false);
    // The tree starts ascending, mode -1, so the first click gives descending, the second the
    // order by number and the third ascending again. The last two look alike here, because A, B
    // and E were numbered in alphabetical order; the mode check tells them apart.
    const struct {
        qint32 mode;
        QStringList topLevel;
    } steps[] = {{1, {"E", "B", "A"}}, {0, {"A", "B", "E"}}, {-1, {"A", "B", "E"}}};
    QHeaderView *header = outline->header();
    int displays = document->sortDisplays;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.mode);
        // Sent to the viewport, since that is the widget in which a header takes its clicks. Ten
        // pixels into the section and halfway down keeps the click away from the edge, where it
        // would grab the resize handle.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionPosition(0) + 10, header->height() / 2));
        EXPECT_EQ(document->rootSecret()->getSortMode(), step.mode);
        EXPECT_EQ(document->sortDisplays, ++displays) << "the header shows the new mode";
        EXPECT_EQ(childNames(document->rootSecret()), step.topLevel);
        const QStringList selected = names(document->selectedSecrets());
        // Sorting changes the order in which the selected rows come back, so the names are
        // compared as a set. The size is checked as well, because a set would swallow a secret
        // listed twice.
        EXPECT_EQ(QSet<QString>(selected.begin(), selected.end()), (QSet<QString>{"AB1", "E"}));
        EXPECT_EQ(selected.size(), 2);
        EXPECT_TRUE(document->metaInformationChanged);
        document->setMetaInformationChanged(false);
    }
}

TEST_F(OutlineInTheDocument, AHeaderClickSortsTheDocumentAndTheHeaderSaysHow)
{
    QuillMarigoldDocument *document = makeDocument();
    QuillMarigoldOutlineModel *model = document->outlineView()->outlineModel();
    QHeaderView *header = document->outlineView()->header();
    // Number order has neither an addition to the title nor an arrow, so the header marks only the
    // two orders by name. The dash between the letters is an en dash, which is why the titles are
    // converted from UTF-8.
    const struct {
        qint32 mode;
        const char *title;
        bool indicator;
    } steps[] = {{1, "Name (Z\u2013A)", true}, {0, "Name", false}, {-1, "Name (A\u2013Z)", true}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.mode);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionPosition(0) + 10, header->height() / 2));
        EXPECT_EQ(document->rootSecret()->getSortMode(), step.mode);
        EXPECT_EQ(model->headerTitle(), QString::fromUtf8(step.title));
        EXPECT_EQ(model->hasHeaderIndicator(), step.indicator);
    }
    EXPECT_TRUE(document->hasMetaInformationChanged());
}

// --- expansion

TEST_F(Outline, ExpansionIsKeptInTheTreeACollapseBelowAClosedFolderKeepsItsFlag)
{
    StandInDocument *document = make();
    QuillMarigoldOutlineView *outline = document->outlineView();
    outline->expandItem(s["B"].get());
    EXPECT_TRUE(s["B"]->getExpandedFlag());
    // A is stored open here, so closing AB is a choice of the user's and is written to AB's flag.
    outline->collapseItem(s["AB"].get());
    EXPECT_FALSE(s["AB"]->getExpandedFlag());

    outline->expandItem(s["AB"].get());
    s["A"]->setExpandedFlag(false); // A stored collapsed while it still shows open
    document->setMetaInformationChanged(false);
    // The same collapse is now ignored: with A stored closed, the closing of AB counts as a
    // consequence of A's and not as a wish. AB keeps its flag and will be open again when A is
    // opened, and the document has nothing new to save.
    outline->collapseItem(s["AB"].get());
    EXPECT_TRUE(s["AB"]->getExpandedFlag());
    EXPECT_FALSE(document->metaInformationChanged);
}

// --- drag and drop of secrets

TEST_F(Outline, ADragCarriesTheMarkerAndTheNamesAndTheTextBeingTyped)
{
    StandInDocument *document = make();
    document->selectSecret(s["E"].get());
    // Typed but not yet stored in the secret. Starting a drag has to store it first, or the drop
    // would carry an older text than the one on screen.
    document->typedText = "typed just now";
    auto mime = drag(document, {"A1", "E"});
    // The data itself holds only this fixed marker and the names as plain text. The secrets are
    // reached through draggedSecrets, so another program that receives the data gets no contents
    // from it.
    EXPECT_EQ(mime->data(QuillMarigoldOutlineModel::secretDragType), "Private Secrets");
    EXPECT_EQ(mime->text(), "A1\nE");
    EXPECT_EQ(s["E"]->RTFData(), "typed just now");
    EXPECT_EQ(names(OutlineDataSource::draggedSecrets(mime.get())), (QStringList{"A1", "E"}));
    EXPECT_EQ(QuillMarigoldOutlineView::draggingSourceOperationMaskForLocal(false), Qt::CopyAction);
    EXPECT_EQ(QuillMarigoldOutlineView::draggingSourceOperationMaskForLocal(true),
              Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);

    // Ending the session empties what draggedSecrets returns, although the mime data still exists
    // and still has its marker. The marker alone is therefore no proof that there is something to
    // drop.
    document->source().outlineViewDraggingSessionEnded();
    EXPECT_TRUE(OutlineDataSource::draggedSecrets(mime.get()).empty());
    // Nothing left to drop: no change, and the drop says so.
    document->updateChangeCount(ChangeKind::Cleared);
    EXPECT_FALSE(drop(document, mime.get(), s["B"], -1));
    EXPECT_FALSE(document->isDocumentEdited());
}

struct OutlineValidationCase {
    const char *name;
    qint32 sortMode;
    std::vector<const char *> dragged;
    const char *item; // null: the root
    qint32 childIndex;
    Qt::KeyboardModifiers modifiers;
    Qt::DropAction operation;
    const char *targetItem; // after validation; null: the root
    qint32 targetIndex;
};

void PrintTo(const OutlineValidationCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutlineDropValidation : public Outline, public ::testing::WithParamInterface<OutlineValidationCase>
{
};

TEST_P(OutlineDropValidation, OperationAndTarget)
{
    const OutlineValidationCase &row = GetParam();
    StandInDocument *document = make();
    document->rootSecret()->setSortMode(row.sortMode);
    document->updateSecret(nullptr, true);
    auto mime = drag(document, row.dragged);
    // Validation receives both values by reference and may point them elsewhere, so they are
    // copies of the row's.
    Secret::Ptr item = row.item ? s[row.item] : nullptr;
    qint32 index = row.childIndex;
    EXPECT_EQ(document->source().outlineViewValidateDrop(mime.get(), item, index, row.modifiers),
              row.operation);
    // After a refusal the target means nothing, so it is not compared. The refused rows of the
    // table carry null and 0 only to fill the fields.
    if (row.operation != Qt::IgnoreAction) {
        EXPECT_EQ(item, row.targetItem ? s[row.targetItem] : nullptr);
        EXPECT_EQ(index, row.targetIndex);
    }
}

// An index of -1 means onto the item, any other a place between its children. A sorted folder
// decides places itself, so index 0 of A becomes A with -1, and an entry gives way to its folder.
// In the last row that folder is AB, inside the dragged A, and the whole drag is refused although
// E alone could go there.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineDropValidation,
    ::testing::Values(
        OutlineValidationCase{"OntoFolder", -1, {"E"}, "B", -1, {}, Qt::MoveAction, "B", -1},
        OutlineValidationCase{
            "BetweenWhileSortedGoesOntoTheFolder", -1, {"E"}, "A", 0, {}, Qt::MoveAction, "A", -1},
        OutlineValidationCase{
            "OntoEntryWhileSortedGoesToItsFolder", -1, {"E"}, "A1", -1, {}, Qt::MoveAction, "A", -1},
        OutlineValidationCase{
            "OntoTopEntryWhileSortedGoesToTheRoot", -1, {"A1"}, "E", -1, {}, Qt::MoveAction, nullptr, -1},
        OutlineValidationCase{
            "OntoEntryUnsortedRefused", 0, {"E"}, "A1", -1, {}, Qt::IgnoreAction, nullptr, 0},
        OutlineValidationCase{"BetweenUnsortedKept", 0, {"E"}, "A", 1, {}, Qt::MoveAction, "A", 1},
        OutlineValidationCase{
            "OntoNothingUnsortedIsTheRoot", 0, {"A1"}, nullptr, -1, {}, Qt::MoveAction, nullptr, -1},
        OutlineValidationCase{"CtrlCopies", -1, {"E"}, "B", -1, Qt::ControlModifier, Qt::CopyAction, "B", -1},
        OutlineValidationCase{"AltStillMoves", -1, {"E"}, "B", -1, Qt::AltModifier, Qt::MoveAction, "B", -1},
        OutlineValidationCase{"FolderOntoItself", -1, {"A"}, "A", -1, {}, Qt::IgnoreAction, nullptr, 0},
        OutlineValidationCase{
            "FolderIntoItsDescendant", -1, {"A"}, "AB", -1, {}, Qt::IgnoreAction, nullptr, 0},
        OutlineValidationCase{"OntoAnEntryInsideTheDraggedFolder",
                              -1,
                              {"E", "A"},
                              "AB1",
                              -1,
                              {},
                              Qt::IgnoreAction,
                              nullptr,
                              0}),
    qmtest::PrintedName());

TEST_F(Outline, UnsortedDropsBeforeAChildReverseTheDraggedOrderAtTheEndTheyKeepIt)
{
    StandInDocument *document = makeUnsorted();
    auto mime = drag(document, {"A", "B", "C"});
    // Each secret goes in at the same place before Y: first X, A, Y, then X, B, A, Y, then X, C,
    // B, A, Y. That is why the order comes out reversed.
    ASSERT_TRUE(drop(document, mime.get(), s["F"], 1));
    EXPECT_EQ(childNames(s["F"]), (QStringList{"X", "C", "B", "A", "Y"}));
    EXPECT_EQ(childNames(document->rootSecret()), QStringList{"F"});

    mime = drag(document, {"A", "B", "C"});
    // F has five children, so 5 is its end. The three dragged ones leave F before they return,
    // which makes the folder shorter than the index; each is then put last, giving X, Y and the
    // dragged order A, B, C.
    ASSERT_TRUE(drop(document, mime.get(), s["F"], 5));
    EXPECT_EQ(childNames(s["F"]), (QStringList{"X", "Y", "A", "B", "C"}));
}

TEST_F(Outline, AFolderDraggedWithItsEntryMovesOnceCtrlCopiesWithNewNumbers)
{
    StandInDocument *document = make();
    document->selectSecret(s["E"].get());
    document->updateChangeCount(ChangeKind::Cleared);
    // AB1 is dragged both by itself and inside AB. It must travel only with its folder: moved a
    // second time, it would end up beside AB in B and leave AB empty.
    auto mime = drag(document, {"AB", "AB1"});
    ASSERT_TRUE(drop(document, mime.get(), s["B"], -1));
    EXPECT_EQ(childNames(s["B"]), (QStringList{"AB", "B1"}));
    EXPECT_EQ(childNames(s["AB"]), QStringList{"AB1"});
    EXPECT_EQ(childNames(s["A"]), QStringList{"A1"});
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->selectedSecret(), s["E"]); // the selection from before the drop

    Qt::DropAction operation = Qt::IgnoreAction;
    mime = drag(document, {"E"});
    // Control turns the move into a copy, so E stays at the top level and B receives a different
    // secret of the same name.
    ASSERT_TRUE(drop(document, mime.get(), s["B"], -1, Qt::ControlModifier, &operation));
    EXPECT_EQ(operation, Qt::CopyAction);
    EXPECT_EQ(childNames(s["B"]), (QStringList{"AB", "B1", "E"}));
    EXPECT_EQ(childNames(document->rootSecret()), (QStringList{"A", "B", "E"}));
    const Secret::Ptr copy = s["B"]->childAtIndex(2, false);
    EXPECT_NE(copy, s["E"]);
    EXPECT_EQ(copy->getNumber(), 2u); // B's next number, after B1 (0) and AB (1, moved in)
}

TEST_F(Outline, AnEmptyUnsortedDocumentTakesADrop)
{
    StandInDocument *document = make();
    StandInDocument *empty = makeEmpty();
    empty->rootSecret()->setSortMode(0);
    auto mime = drag(document, {"E"});
    Qt::DropAction operation = Qt::IgnoreAction;
    // A null item with index -1 is what the outline proposes over empty space, and in an empty
    // document there is nothing else to aim at. No key is held, yet the operation is a copy,
    // because the secret comes from another document.
    ASSERT_TRUE(drop(empty, mime.get(), nullptr, -1, Qt::NoModifier, &operation));
    EXPECT_EQ(operation, Qt::CopyAction);
    EXPECT_EQ(childNames(empty->rootSecret()), QStringList{"E"});
    EXPECT_EQ(rowNames(empty->outlineView()), QStringList{"E"});
}

TEST_F(Outline, ADragToAnotherDocumentCopiesAndLeavesTheSourceAsItWas)
{
    StandInDocument *document = make();
    StandInDocument *other = makeEmpty();
    doctest::add(other->rootSecret(), true, "Target", true);
    other->updateSecret(nullptr, true);
    document->selectSecret(s["E"].get());
    document->typedText = "the text on screen";
    document->updateChangeCount(ChangeKind::Cleared);
    other->updateChangeCount(ChangeKind::Cleared);

    // Starting the drag stores the text on screen in E before anything is copied, so the copy gets
    // it. Storing it does not mark the source document as edited, which the last check relies on.
    auto mime = drag(document, {"A", "E"});
    const Secret::Ptr target = other->rootSecret()->childAtIndex(0, false);
    Qt::DropAction operation = Qt::IgnoreAction;
    ASSERT_TRUE(drop(other, mime.get(), target, -1, Qt::NoModifier, &operation));
    EXPECT_EQ(operation, Qt::CopyAction);
    EXPECT_EQ(childNames(target), (QStringList{"A", "E"}));
    const Secret::Ptr copiedFolder = target->childAtIndex(0, false);
    EXPECT_EQ(childNames(copiedFolder), (QStringList{"A1", "AB"}));
    EXPECT_EQ(target->childAtIndex(1, false)->RTFData(), "the text on screen");
    // Copied folders open as their flags say.
    EXPECT_TRUE(other->outlineView()->isItemExpanded(copiedFolder.get()));
    EXPECT_TRUE(other->isDocumentEdited());

    EXPECT_EQ(childNames(document->rootSecret()), (QStringList{"A", "B", "E"}));
    EXPECT_EQ(childNames(s["A"]), (QStringList{"A1", "AB"}));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(Outline, TheViewProposesWhereADropGoesAndTheDropMovesThroughTheDataSource)
{
    StandInDocument *document = makeUnsorted();
    QuillMarigoldOutlineView *outline = document->outlineView();
    // Row rectangles and the height of the viewport are reliable only once the window has been
    // laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->frame()));
    // Asks for the rectangle at each call, because rows move as soon as a drop changes the tree.
    const auto rectOf = [&](const char *name) {
        return outline->visualRect(outline->outlineModel()->indexOf(s[name].get()));
    };
    // A folder's row has a middle part that means onto and edges that mean above or below; an
    // entry's row has only two halves. Y is child 1 of F, so its halves give 1 and 2. Below the
    // open F comes its first child, so that edge gives F with 0 and not the place after F.
    const struct {
        const char *name;
        QPoint point;
        const char *item;
        int childIndex;
    } rows[] = {
        {"MiddleOfAFolderIsOnto", rectOf("F").center(), "F", -1},
        {"TopEdgeIsAbove", rectOf("F").topLeft() + QPoint(30, 1), nullptr, 0},
        {"BelowAnOpenFolderIsItsFirstChild", rectOf("F").bottomLeft() + QPoint(30, -1), "F", 0},
        {"UpperHalfOfAnEntryIsAbove", rectOf("Y").center() - QPoint(0, 2), "F", 1},
        {"LowerHalfOfAnEntryIsBelow", rectOf("Y").center() + QPoint(0, 2), "F", 2},
        {"EmptySpaceIsTheRoot", QPoint(30, outline->viewport()->height() - 2), nullptr, -1},
    };
    for (const auto &row : rows) {
        const QuillMarigoldOutlineView::DropProposal proposal = outline->proposedDrop(row.point);
        EXPECT_EQ(proposal.item, row.item ? s[row.item] : nullptr) << row.name;
        EXPECT_EQ(proposal.childIndex, row.childIndex) << row.name;
    }

    auto mime = drag(document, {"C"});
    const QPoint onto = rectOf("F").center();
    // A drag has to enter before it can move or drop, and its events go to the viewport, where
    // Qt's scrolling views receive them. The view then passes the proposed place to the data
    // source for validation.
    QDragEnterEvent enter(onto, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onto, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    // The event offers copy and move; the view has to set the one that validation chose, since the
    // source of the drag reads it back.
    EXPECT_EQ(move.dropAction(), Qt::MoveAction);
    QDropEvent dropped(onto, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    // Dropped onto the folder and not between its children, so C goes to the end of the unsorted
    // F.
    EXPECT_EQ(childNames(s["F"]), (QStringList{"X", "Y", "C"}));
    EXPECT_EQ(childNames(document->rootSecret()), (QStringList{"F", "A", "B"}));

    // A folder over its own row: refused while the drag moves, so it never reaches the drop.
    mime = drag(document, {"F"});
    QDragMoveEvent refused(rectOf("F").center(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                           Qt::NoModifier);
    QDragEnterEvent again(rectOf("F").center(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    // This enter event begins the second drag, so it is sent first although it was created after
    // the move. Only the move is checked, because the refusal depends on the row below the
    // pointer.
    QApplication::sendEvent(outline->viewport(), &again);
    QApplication::sendEvent(outline->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// --- drops of files

struct OutlineFileDropCase {
    const char *name;
    std::vector<const char *> files; // "*" before a name: a path that does not exist; "http:" an address
    bool inserted;
    QStringList childrenOfF; // after a drop between X and Y of the unsorted tree
    QStringList folderAfter;
};

void PrintTo(const OutlineFileDropCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutlineFileDrop : public Outline, public ::testing::WithParamInterface<OutlineFileDropCase>
{
};

TEST_P(OutlineFileDrop, FilesComeInThroughTheImport)
{
    const OutlineFileDropCase &row = GetParam();
    StandInDocument *document = makeUnsorted();
    document->updateChangeCount(ChangeKind::Cleared);
    QTemporaryDir folder;
    QList<QUrl> urls;
    for (const char *spec : row.files) {
        const QString name = QString::fromUtf8(spec);
        if (name.startsWith("http:")) {
            urls.append(QUrl(name));
        } else if (name.startsWith('*')) {
            urls.append(QUrl::fromLocalFile(folder.filePath(name.mid(1))));
        } else {
            // The file is empty and is closed at the end of this block, which is enough for an
            // import that asks only whether it is a regular file. The temporary folder removes it
            // when the test ends.
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            urls.append(QUrl::fromLocalFile(file.fileName()));
        }
    }
    auto mime = fileDrop(urls);
    EXPECT_EQ(drop(document, mime.get(), s["F"], 1), row.inserted);
    // A drop that brought nothing in must not mark the document as edited, so the same expectation
    // serves both checks.
    EXPECT_EQ(document->isDocumentEdited(), row.inserted);
    EXPECT_EQ(childNames(s["F"]), row.childrenOfF);
    if (!row.folderAfter.isEmpty()) {
        // Index 1 is the place between X and Y at which the drop was made, so the new folder
        // itself is there and its entries are one level down.
        const Secret::Ptr imported = s["F"]->childAtIndex(1, false);
        EXPECT_EQ(imported->name(), "Imported Entries");
        EXPECT_EQ(childNames(imported), row.folderAfter);
        EXPECT_EQ(document->selectedSecret(), imported);
    }
}

// Several local files get a folder around them, and a single one goes in directly. Addresses are
// dropped before that choice, so an address together with one.txt counts as one file. If no path
// can be read, the prepared folder has to be thrown away and not inserted empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineFileDrop,
    ::testing::Values(
        OutlineFileDropCase{"OneFileAtTheDropPosition", {"one.txt"}, true, {"X", "one", "Y"}, {}},
        OutlineFileDropCase{"TwoFilesInAnImportedFolder",
                            {"one.txt", "two.rtf"},
                            true,
                            {"X", "Imported Entries", "Y"},
                            {"one", "two"}},
        OutlineFileDropCase{
            "NoneReadableInsertsNoEmptyFolder", {"*gone.txt", "*lost.txt"}, false, {"X", "Y"}, {}},
        OutlineFileDropCase{"OneUnreadableInsertsNothing", {"*gone.txt"}, false, {"X", "Y"}, {}},
        OutlineFileDropCase{"AddressesAreNotFiles", {"http://example.org/a.txt"}, false, {"X", "Y"}, {}},
        OutlineFileDropCase{
            "OnlyLocalFilesCount", {"http://example.org/a.txt", "one.txt"}, true, {"X", "one", "Y"}, {}}),
    qmtest::PrintedName());

// --- what a screen reader finds

TEST_F(OutlineInTheDocument, TheOutlineAndItsRowsHaveNames)
{
    QuillMarigoldDocument *document = makeDocument();
    EXPECT_FALSE(document->outlineView()->accessibleName().isEmpty());
    QuillMarigoldOutlineModel *model = document->outlineView()->outlineModel();
    // The row's spoken name is asked of the model by its role, so it does not depend on whether
    // the row is visible at the moment.
    EXPECT_EQ(model->data(model->indexOf(s["AB1"].get()), Qt::AccessibleTextRole).toString(), "AB1");
}
