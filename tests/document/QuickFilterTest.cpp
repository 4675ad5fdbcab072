// The quick filter in a document window: the typing timer on an injected clock, what a run selects
// and shows, the clear button, the field's Return and Tab rules, and a closed document going away
// with a run still pending.
#include "DocumentTestSupport.h"

#include "document/FindText.h"
#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "document/SearchFieldView.h"
#include "platform/ui/RunLoop.h"
#include "support/ParamNames.h"

#include <QPointer>
#include <QTest>
#include <QTextCursor>

#include <vector>

using doctest::DocumentFixture;

namespace
{

// Joins the text into a one-font RTF document without escaping it, so a brace or backslash in the
// argument would be read as RTF, not as text.
QByteArray rtf(const char *text)
{
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0 ") + text + "}";
}

} // namespace

// Runs each test against a whole document whose four entries hold texts with little in common, so
// that a search string picks a known entry: "pin" is found in A1 alone, "o" in B1 and E. Time
// stands still until a test advances the manual clock.
class QuickFilter : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The manual clock goes in before the document is made, so the field never sees another
        // scheduler.
        platform::ui::setSchedulerForTesting(&m_clock);
        document = makeDocument();
        s["A1"]->setRTFData(rtf("alpha pin"));
        s["AB1"]->setRTFData(rtf("deep secret"));
        s["B1"]->setRTFData(rtf("bravo"));
        s["E"]->setRTFData(rtf("echo"));
        field = document->quickFilter().searchField();
        view = document->quickFilter().searchItemView();
        outline = document->outlineView();
        ASSERT_NE(field, nullptr);
        ASSERT_NE(view, nullptr);
        // This link carries a run: when the pause ends, the field calls its delegate, here the
        // quick filter. A failed assertion in SetUp also keeps the test body from running on null
        // pointers.
        ASSERT_EQ(field->delegate(), &document->quickFilter());
        ASSERT_NE(document->toolbarController().searchItem(), nullptr);
    }

    void TearDown() override
    {
        // The base fixture clears up while the manual clock is still installed. The clock is a
        // member of this object, so its pointer must be taken back before the object is destroyed.
        DocumentFixture::TearDown();
        platform::ui::setSchedulerForTesting(nullptr);
    }

    // Sends one key click per character and leaves the typing timer pending; nothing is filtered
    // until the clock moves. Characters outside Latin-1 would arrive as zero.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(field, c.toLatin1());
    }

    // The string applied at once, as a finished pause in typing does.
    void filter(const QString &text)
    {
        // Calls the same slot that the field's delegate gets after a pause, so the clock need not
        // move. An empty string lifts the filter.
        field->setText(text);
        document->quickFilter().searchUsingSearchToolbarItem(field);
    }

    Secret *selected() const { return document->selectedSecret().get(); }
    // A negative row means the outline does not list the item. That is so for an item filtered out
    // and for one inside a collapsed folder, so a false result does not tell the two apart.
    bool shown(const char *name) const { return outline->rowForItem(s.at(name).get()) >= 0; }

    platform::ui::ManualScheduler m_clock;
    QuillMarigoldDocument *document = nullptr;
    QuillMarigoldSearchField *field = nullptr;
    SearchFieldView *view = nullptr;
    QuillMarigoldOutlineView *outline = nullptr;
};

// Keys fall at 0, 0.2 and 0.4 s. At 0.69 s nothing has run, though the first key is long past; at
// 0.71 s, 0.31 after the last key, the run comes. A timer that was not restarted by each key would
// have run early with a shorter string.
TEST_F(QuickFilter, QuickTypingRunsOnceAPauseAfterTheLastKey)
{
    type("e");
    m_clock.advance(0.2);
    type("c");
    m_clock.advance(0.2);
    type("h");
    m_clock.advance(0.29);
    // No value means that no run has taken place yet, which is different from a run with an empty
    // string.
    EXPECT_FALSE(document->quickFilter().oldSearchString().has_value());
    EXPECT_TRUE(field->isTypingTimerPending());
    m_clock.advance(0.02);
    EXPECT_EQ(document->quickFilter().oldSearchString(), QStringLiteral("ech"));
    EXPECT_FALSE(field->isTypingTimerPending());
    EXPECT_EQ(selected(), s["E"].get());
    EXPECT_FALSE(shown("A"));
    EXPECT_FALSE(shown("B"));
}

TEST_F(QuickFilter, ACharacterTypedAndDeletedChangesNothing)
{
    filter("ech");
    EXPECT_EQ(selected(), s["E"].get());
    outline->clearSelection();
    type("o");
    QTest::keyClick(field, Qt::Key_Backspace);
    // The field reads "ech" again, the same as the string last applied, so the end of the pause
    // must leave the outline and its selection alone.
    m_clock.advance(1.0);
    // A run would have selected E again.
    EXPECT_EQ(selected(), nullptr);
}

TEST_F(QuickFilter, TextMatchSelectsTheEntryWithItsFirstMatch)
{
    // The entry's text as the view shows it; the filter's selection lands on it.
    document->textView()->setPlainText(QStringLiteral("alpha pin"));
    filter("PIN");
    EXPECT_EQ(selected(), s["A1"].get());
    // In "alpha pin" the match starts after six characters and is three long, so the entry stores
    // 6 and 3 while the text cursor spans 6 to 9. The capitals in the search string do not matter.
    EXPECT_EQ(s["A1"]->getSelection(), (SecretSelection{6, 3}));
    const QTextCursor cursor = document->textView()->textCursor();
    EXPECT_EQ(cursor.selectionStart(), 6);
    EXPECT_EQ(cursor.selectionEnd(), 9);
    EXPECT_TRUE(shown("A"));
    EXPECT_FALSE(shown("AB"));
    EXPECT_FALSE(shown("E"));
    EXPECT_TRUE(view->isClearButtonEnabled());
}

TEST_F(QuickFilter, NameOnlyMatchKeepsTheStoredSelectionAndOpensThePath)
{
    // The name AB1 contains "b1" when case is ignored, so it would match as well; renaming it
    // leaves B1 as the one match.
    s["AB1"]->setName(QStringLiteral("AX"));
    s["B1"]->setSelection({1, 2});
    ASSERT_FALSE(shown("B1")); // B is collapsed
    filter("b1");
    EXPECT_EQ(selected(), s["B1"].get());
    // The text "bravo" does not contain "b1", so there is no place in the text to select and the
    // stored selection has to survive.
    EXPECT_EQ(s["B1"]->getSelection(), (SecretSelection{1, 2}));
    EXPECT_TRUE(shown("B1"));
}

TEST_F(QuickFilter, FolderMatchingByNameShowsEmptyAndADeepMatchIsOpened)
{
    const Secret::Ptr keys = doctest::add(document->rootSecret(), true, "Keys", true);
    const Secret::Ptr inside = doctest::add(keys, false, "K1");
    // Both folders start closed, so AB1 can come into view below only if the filter opens the way
    // to it.
    s["A"]->setExpandedFlag(false);
    s["AB"]->setExpandedFlag(false);
    document->updateSecret(nullptr, true);
    document->initExpansions(document->rootSecret().get());
    ASSERT_FALSE(shown("AB1"));

    filter("KEY");
    EXPECT_GE(outline->rowForItem(keys.get()), 0);
    // The folder's name matches but K1 does not. A matching folder does not bring its contents
    // along, so it stays with no rows.
    EXPECT_LT(outline->rowForItem(inside.get()), 0);
    EXPECT_EQ(outline->outlineModel()->rowCount(outline->outlineModel()->indexOf(keys.get())), 0);
    EXPECT_EQ(selected(), nullptr); // no visible entry

    filter("SECRET");
    EXPECT_EQ(selected(), s["AB1"].get());
    EXPECT_TRUE(shown("AB1"));
}

// Matching ignores case, but the check for a changed string does not: "PIN" after "pin" counts as
// new. The cleared selection coming back proves the second run.
TEST_F(QuickFilter, ChangingOnlyTheCaseRunsAgain)
{
    filter("pin");
    EXPECT_EQ(selected(), s["A1"].get());
    outline->clearSelection();
    filter("PIN");
    EXPECT_EQ(selected(), s["A1"].get());
    EXPECT_EQ(document->quickFilter().oldSearchString(), QStringLiteral("PIN"));
}

// The filter and Find read one cache: texts made for one serve the other; unlocking fills it on
// worker threads, locking empties it, also while workers are still filling it.
TEST_F(QuickFilter, OneCacheServesFilterAndFindFilledOnUnlockWipedOnLock)
{
    EntryTextCache &texts = document->entryTextCache();
    // Searches from the root without regard to case, as the filter does, so both can be served by
    // the same cached texts.
    const auto findEverywhere = [this](const char *text) {
        return document->finder().find(QString::fromUtf8(text), true, false, document->rootSecret(),
                                       findtext::NotFound, findtext::CaseInsensitive);
    };
    // Locking first empties the cache, so what is counted after the unlock comes from the fill
    // alone.
    document->setLocked(true);
    EXPECT_EQ(texts.size(), 0u);
    document->setLocked(false);
    // The workers may still be busy when unlocking returns; without this wait the size could be
    // anything up to four.
    texts.finishFilling();
    EXPECT_FALSE(texts.isFilling());
    // One text for each of A1, AB1, B1 and E; the folders add none.
    EXPECT_EQ(texts.size(), 4u);
    // This counts texts produced, not texts held, so an unchanged number after a search shows that
    // the search read the cache.
    const std::size_t made = texts.textsMade();
    EXPECT_EQ(made, 4u);

    filter("pin");
    EXPECT_EQ(selected(), s["A1"].get());
    filter(QString()); // Find passes over hidden entries
    EXPECT_TRUE(findEverywhere("ECHO"));
    EXPECT_EQ(selected(), s["E"].get());
    EXPECT_EQ(texts.textsMade(), made) << "every text came from the fill";

    // New data makes the cached text of E stale. The next filter makes that one text again, taking
    // the count from 4 to 5, and the other three are reused.
    s["E"]->setRTFData(rtf("foxtrot"));
    filter("FOXTROT");
    EXPECT_EQ(selected(), s["E"].get());
    EXPECT_EQ(texts.textsMade(), made + 1);
    filter(QString());
    // With nothing selected, the selection cannot be left over from the filter when Find runs.
    outline->clearSelection();
    EXPECT_TRUE(findEverywhere("foxtrot"));
    EXPECT_EQ(texts.textsMade(), made + 1) << "Find read the text the filter made";

    document->setLocked(true);
    EXPECT_EQ(texts.size(), 0u);
    document->setLocked(false);
    // Locks again at once, while the fill started by the unlock may still be under way.
    document->setLocked(true);
    texts.finishFilling();
    // Anything the workers queued for this thread is delivered now, so a late result would show up
    // in the size.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts.size(), 0u) << "a fill under way when the lock came keeps nothing";
    document->setLocked(false);
}

TEST_F(QuickFilter, EmptyingTheFieldShowsEverythingAndKeepsTheSelection)
{
    filter("o"); // bravo, echo
    // Selects B1 explicitly, so the check at the end does not depend on which of the two matches
    // the filter chose.
    document->selectSecret(s["B1"].get());
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    m_clock.advance(0.31);
    // An unset value would not equal an empty string, so this also proves that the emptied field
    // caused a run.
    EXPECT_EQ(document->quickFilter().oldSearchString(), QString());
    for (const char *name : {"A", "A1", "AB", "AB1", "B", "B1", "E"})
        EXPECT_TRUE(s[name]->isVisible()) << name;
    EXPECT_EQ(selected(), s["B1"].get());
    EXPECT_FALSE(view->isClearButtonEnabled());
}

TEST_F(QuickFilter, ClearButtonClearsAtOnceAndOnlyWhileShown)
{
    // Disabled: a click on its square does nothing.
    field->setText(QStringLiteral("pin"));
    // The field holds text, yet the button is still disabled because no run has happened: it
    // follows the applied filter, not the typed text.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->clearButtonRect().center().toPoint());
    EXPECT_FALSE(document->quickFilter().oldSearchString().has_value());

    document->quickFilter().searchUsingSearchToolbarItem(field);
    document->selectSecret(s["A1"].get());
    ASSERT_TRUE(view->isClearButtonEnabled());
    // The clock is not advanced after this click, so the filter must be lifted by the click itself
    // and not by the typing timer.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->clearButtonRect().center().toPoint());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(document->quickFilter().oldSearchString(), QString());
    EXPECT_TRUE(s["E"]->isVisible());
    EXPECT_EQ(selected(), s["A1"].get());
    EXPECT_FALSE(view->isClearButtonEnabled());

    // Screen readers find the button, named, while it is shown, and can press it.
    auto *button = view->findChild<SearchClearButton *>();
    ASSERT_NE(button, nullptr);
    // Visibility is asked relative to the view, so the answer does not depend on whether the
    // window is on screen.
    EXPECT_FALSE(button->isVisibleTo(view));
    EXPECT_FALSE(button->accessibleName().isEmpty());
    filter("pin");
    EXPECT_TRUE(button->isVisibleTo(view));
    EXPECT_EQ(button->geometry(), view->clearButtonRect().toRect());
    button->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(s["E"]->isVisible());
}

// One click at an offset from the square's corner. The square covers offsets 0 to 13 each way, so
// -1 and 14 are the nearest misses.
struct ClickCase {
    const char *name;
    int dx; // from the button square's top left
    int dy;
    bool clears;
};

// Found by GoogleTest through the argument's type, so failures show the case name instead of raw
// bytes.
void PrintTo(const ClickCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuickFilterClearButton : public QuickFilter, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P(QuickFilterClearButton, OnlyTheFourteenPointSquareClears)
{
    filter("pin");
    const QPoint corner = view->clearButtonRect().topLeft().toPoint();
    ASSERT_EQ(view->clearButtonRect().size(), QSizeF(14, 14));
    // The 14-point square keeps 4 points free at the right (18 - 14) and 3 below (17 - 14).
    ASSERT_EQ(corner, QPoint(view->width() - 18, view->height() - 17));
    QTest::mouseClick(view, Qt::LeftButton, {}, corner + QPoint(GetParam().dx, GetParam().dy));
    EXPECT_EQ(field->text().isEmpty(), GetParam().clears);
}

INSTANTIATE_TEST_SUITE_P(
    Points, QuickFilterClearButton,
    ::testing::Values(ClickCase{"top left", 0, 0, true}, ClickCase{"bottom right", 13, 13, true},
                      ClickCase{"left of it", -1, 5, false}, ClickCase{"right of it", 14, 5, false},
                      ClickCase{"above it", 5, -1, false}, ClickCase{"below it", 5, 14, false}),
    qmtest::PrintedName());

// Plain Tab types a tab when the setting is on and moves on when it is off; Alt or Ctrl reverses
// either result. Shift Tab moves on even with the setting on.
struct TabCase {
    const char *name;
    bool optionTabCyclesFocus;
    Qt::KeyboardModifiers modifiers;
    bool typesTab; // else the focus moves to the outline
};

void PrintTo(const TabCase &c, std::ostream *os)
{
    *os << c.name;
}

// The key rules, checked in a document window and on the field alone (below).
const TabCase kTabCases[] = {
    {"Tab moves on", false, Qt::NoModifier, false},
    {"Alt Tab types a tab", false, Qt::AltModifier, true},
    {"Ctrl Tab types a tab", false, Qt::ControlModifier, true},
    {"cycling Tab types a tab", true, Qt::NoModifier, true},
    {"cycling Alt Tab moves on", true, Qt::AltModifier, false},
    {"cycling Ctrl Tab moves on", true, Qt::ControlModifier, false},
    {"Shift Tab moves on", true, Qt::ShiftModifier, false},
};

class QuickFilterTab : public QuickFilter, public ::testing::WithParamInterface<TabCase>
{
};

TEST_P(QuickFilterTab, TabAndAltTabFollowTheSetting)
{
    // The document already exists here, so the setting must take effect on a field that is already
    // built.
    setBool(oxel::keys::OptionTabCyclesFocus, GetParam().optionTabCyclesFocus);
    // Keyboard focus is reported only in an active window; without this wait the focus checks
    // could fail for reasons unrelated to the key.
    document->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(document->window()));
    field->setFocus();
    field->setText(QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_Tab, GetParam().modifiers);
    if (GetParam().typesTab) {
        EXPECT_EQ(field->text(), QStringLiteral("ab\t"));
        // A typed tab is a change like any other and starts the pause before a run.
        EXPECT_TRUE(field->isTypingTimerPending());
        EXPECT_TRUE(field->hasFocus());
    } else {
        EXPECT_EQ(field->text(), QStringLiteral("ab"));
        EXPECT_TRUE(outline->hasFocus());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, QuickFilterTab, ::testing::ValuesIn(kTabCases), qmtest::PrintedName());

TEST_F(QuickFilter, ReturnSelectsTheTextAndHandsTheFocusToTheOutlineWithoutRunning)
{
    document->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(document->window()));
    field->setFocus();
    type("pin");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(outline->hasFocus());
    EXPECT_FALSE(document->quickFilter().oldSearchString().has_value()); // Return does not run it early
    // The pending run outlives the loss of focus and comes at its usual time.
    m_clock.advance(0.31);
    EXPECT_EQ(document->quickFilter().oldSearchString(), QStringLiteral("pin"));
}

TEST_F(QuickFilter, JumpToTheFieldOnlyWhereItCanBeSeen)
{
    document->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(document->window()));
    outline->setFocus();
    EXPECT_TRUE(document->quickFilter().canJumpToSearchField());
    document->quickFilter().jumpToSearchFieldAction(nullptr);
    EXPECT_TRUE(field->hasFocus());

    outline->setFocus();
    document->toolbarController().documentToolbar()->setDisplayMode(
        platform::ui::ToolbarDisplayMode::LabelOnly);
    EXPECT_FALSE(document->quickFilter().canJumpToSearchField());
    // The action is called although it is reported as unavailable: it must refuse by itself and
    // leave the focus in the outline.
    document->quickFilter().jumpToSearchFieldAction(nullptr);
    EXPECT_TRUE(outline->hasFocus());
}

TEST_F(QuickFilter, NewSecretsShowUnderAFilterUntilTheStringChanges)
{
    filter("pin");
    const Secret::Ptr fresh = doctest::add(document->rootSecret(), false, "Unrelated");
    document->updateSecret(nullptr, true);
    // "Unrelated" does not contain "pin", yet the new entry is listed, because updating the
    // outline does not apply the filter again.
    EXPECT_GE(outline->rowForItem(fresh.get()), 0);
    s["A1"]->setRTFData(rtf("nothing"));
    document->updateSecret(nullptr, true);
    EXPECT_TRUE(shown("A1")); // edited, but the string is the same
    // A different string judges every item afresh. Neither "Unrelated" nor the new text "nothing"
    // contains "pi", so both entries go.
    filter("pi");
    EXPECT_LT(outline->rowForItem(fresh.get()), 0);
    EXPECT_FALSE(shown("A1"));
}

TEST_F(QuickFilter, AClosedDocumentGoesAwayWithARunPending)
{
    QPointer<QuillMarigoldDocument> watched(document);
    QPointer<QuillMarigoldSearchField> watchedField(field);
    type("p");
    ASSERT_TRUE(field->isTypingTimerPending());
    m_document = nullptr; // closing hands it to the controller, which deletes it
    watched->close();
    doctest::flushDeletes();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(watchedField.isNull());
    // Destroying the field must withdraw its timer. Advancing past the pause afterwards would
    // otherwise call into a deleted object.
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    m_clock.advance(1.0);
}

// --- the field and its view without a document: a stand-in delegate hears them

namespace
{

// Stands in for the quick filter and only notes calls: who asked for a run, how often a key ended
// editing, and how often an editor was requested. It offers no editor, so the field must manage
// with null.
class RecordingSearchDelegate : public SearchFieldDelegate
{
  public:
    void searchUsingSearchToolbarItem(QObject *sender) override { searchedBy.push_back(sender); }
    void tabInSearchFieldPressed() override { ++keyEndings; }
    QuillMarigoldSearchText *windowWillReturnFieldEditor(QWidget *, QObject *) override
    {
        ++editorsAsked;
        return nullptr;
    }

    std::vector<QObject *> searchedBy;
    int keyEndings = 0;
    int editorsAsked = 0;
};

} // namespace

// Puts a field in a bare view, so what the delegate hears comes from the field itself and not from
// document code.
class SearchFieldAlone : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        platform::ui::setSchedulerForTesting(&m_clock);
        delegate = new RecordingSearchDelegate;
        view.resize(160, 21);
        field = new QuillMarigoldSearchField(&view);
        field->setDelegate(delegate);
    }

    void TearDown() override
    {
        // The field is a child of the view; deleting it first detaches it, so the view does not
        // delete it again. It also goes while the manual clock is still installed.
        delete field;
        // A test may already have deleted the delegate. The QPointer is null then, and deleting
        // null does nothing.
        delete delegate;
        platform::ui::setSchedulerForTesting(nullptr);
        DocumentFixture::TearDown();
    }

    platform::ui::ManualScheduler m_clock;
    QPointer<RecordingSearchDelegate> delegate;
    SearchFieldView view;
    QuillMarigoldSearchField *field = nullptr;
};

TEST_F(SearchFieldAlone, APauseInTypingAsksTheDelegateOnceAndAGoneDelegateTakesTheRunAlong)
{
    QTest::keyClick(field, 'p');
    m_clock.advance(0.2);
    QTest::keyClick(field, 'i');
    m_clock.advance(0.29);
    EXPECT_TRUE(delegate->searchedBy.empty());
    m_clock.advance(0.02);
    // Exactly one call, with the field itself as sender, 0.31 s after the second key.
    EXPECT_EQ(delegate->searchedBy, std::vector<QObject *>{field});
    EXPECT_FALSE(field->isTypingTimerPending());

    QTest::keyClick(field, 'n');
    ASSERT_TRUE(field->isTypingTimerPending());
    delete delegate;
    // The run is dropped as soon as the delegate dies, not merely ignored when its time comes.
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    EXPECT_EQ(field->delegate(), nullptr);
    m_clock.advance(1.0);
}

TEST_F(SearchFieldAlone, ReturnEndsEditingThroughTheDelegateWithTheTextSelected)
{
    field->setText(QStringLiteral("pin"));
    QTest::keyClick(field, Qt::Key_Return);
    // The field does not move the focus itself; it reports the end of editing and leaves the next
    // step to the delegate.
    EXPECT_EQ(delegate->keyEndings, 1);
    EXPECT_EQ(field->selectedText(), QStringLiteral("pin"));
    EXPECT_TRUE(delegate->searchedBy.empty()) << "Return does not run the filter early";
}

class SearchFieldAloneTab : public SearchFieldAlone, public ::testing::WithParamInterface<TabCase>
{
};

TEST_P(SearchFieldAloneTab, TabAndAltTabFollowTheSetting)
{
    setBool(oxel::keys::OptionTabCyclesFocus, GetParam().optionTabCyclesFocus);
    field->setText(QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_Tab, GetParam().modifiers);
    // The editor is requested once for the key press whichever way the case goes.
    EXPECT_EQ(delegate->editorsAsked, 1);
    if (GetParam().typesTab) {
        EXPECT_EQ(field->text(), QStringLiteral("ab\t"));
        EXPECT_TRUE(field->isTypingTimerPending());
        // With no outline here to take the focus, this count shows whether the key ended editing.
        EXPECT_EQ(delegate->keyEndings, 0);
    } else {
        EXPECT_EQ(field->text(), QStringLiteral("ab"));
        EXPECT_EQ(delegate->keyEndings, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SearchFieldAloneTab, ::testing::ValuesIn(kTabCases), qmtest::PrintedName());

TEST_F(SearchFieldAlone, TheClearButtonAsksToClearOnlyWhileShown)
{
    int requests = 0;
    QObject::connect(&view, &SearchFieldView::clearRequested, [&requests] { ++requests; });
    const QPoint button = view.clearButtonRect().center().toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, button);
    EXPECT_EQ(requests, 0);
    view.enableClearButton(true);
    QTest::mouseClick(&view, Qt::LeftButton, {}, button);
    EXPECT_EQ(requests, 1);
    // Pressing the child button directly must raise the same signal as a mouse click on the view.
    view.findChild<SearchClearButton *>()->click();
    EXPECT_EQ(requests, 2);
}
