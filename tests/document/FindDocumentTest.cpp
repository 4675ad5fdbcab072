// Find and replace over a window made from the real interface file: where Find Next and Find
// Previous start, go on and stop in the tree, what Replace All changes and stores (and what it
// leaves as it was), Replace as typing, Use Selection for Find, and a locked document.
#include "FindTestSupport.h"

#include "document/FindText.h"
#include "document/QuillMarigoldFindPrefs.h"
#include "document/QuillMarigoldFindWindow.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FindPasteboard.h"
#include "platform/ui/MenuValidation.h"
#include "support/MenuCommands.h"
#include "support/ParamNames.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>
#include <ostream>

using findtest::plainOf;
using findtest::rtfdOf;
using findtest::rtfOf;
using platform::ui::ChangeKind;
using platform::ui::ValidatedAction;
using MenuCommand = DocumentMenus::Command;

// Builds the small tree the tests search and answers alerts in code. The helpers below go through
// m_document, so a test calls makeFindDocument first; after that the usual order is notes, then
// visibility, then row selection, then the selection in the view, then the find settings.
class FindFixture : public findtest::FindSettingsFixture
{
  protected:
    void SetUp() override
    {
        // The base comes up first and goes down last, so the alert answerer is only installed
        // inside the base fixture's lifetime.
        FindSettingsFixture::SetUp();
        // The lambda captures the fixture and reads m_answer each time an alert asks, so a test
        // can change the answer between two commands. It also counts the alerts, which lets a test
        // prove that a question was or was not asked.
        platform::ui::Alert::setAnswererForTesting([this](const platform::ui::Alert &alert) {
            ++m_alerts;
            m_alertTitle = alert.messageText;
            return m_answer;
        });
    }

    void TearDown() override
    {
        // The answerer holds a pointer to this fixture, so it is taken out before the fixture goes
        // away; a later alert would otherwise call into a destroyed object.
        platform::ui::Alert::setAnswererForTesting({});
        FindSettingsFixture::TearDown();
    }

    // root ─ A ─ A1 "alpha beta", AB ─ AB1 "gamma beta delta"; B ─ B1 "betamax"; E "Beta end",
    // in this order, the notes RTFD unless asked.
    QuillMarigoldDocument *makeFindDocument()
    {
        QuillMarigoldDocument *document = makeDocument(true, true);
        // The expected walks depend on the siblings staying in the order A, B, E, as "previous"
        // from E has to meet B before A.
        document->rootSecret()->setSortMode(0);
        setNote("A1", "alpha beta");
        setNote("AB1", "gamma beta delta");
        setNote("B1", "betamax");
        setNote("E", "Beta end");
        // The notes were written straight into the entries, so the document is refreshed and its
        // expansions are set up again before anything is selected or searched.
        document->updateSecret(nullptr, true);
        document->initExpansions(document->rootSecret().get());
        document->menus().installMenuItems();
        // Filling the notes is setup, not an edit. Starting from a cleared change count lets the
        // tests read isDocumentEdited as the effect of the command under test alone.
        document->updateChangeCount(ChangeKind::Cleared);
        return document;
    }

    // Writes the note into the entry itself, past the view and the document's change count. Call
    // it before selecting the entry, so that the view loads the new text and not the earlier one.
    void setNote(const char *name, const QString &plain, bool rtfd = true)
    {
        if (rtfd)
            s[name]->setRTFDData(rtfdOf(plain));
        else
            s[name]->setRTFData(rtfOf(plain));
    }

    // Takes the entries out of sight and then repeats the refresh that makeFindDocument does. With
    // an empty list only the refresh happens.
    void hide(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            s[name]->setVisible(false);
        m_document->updateSecret(nullptr, true);
        m_document->initExpansions(m_document->rootSecret().get());
    }

    // Replaces the row selection through the document. An empty list selects nothing, and several
    // names select several rows, which the find commands treat like no selection.
    void select(const std::vector<std::string> &names)
    {
        std::vector<Secret::Ptr> secrets;
        for (const std::string &name : names)
            secrets.push_back(s[name]);
        m_document->selectSecrets(secrets);
    }

    // Puts the anchor at location and the caret at location + length, so {6, 4} in "gamma beta
    // delta" covers positions 6 to 10, the word "beta". A length of 0 leaves a bare caret. The
    // entry has to be selected already, since the positions count in the text the view is showing.
    void setViewSelection(qsizetype location, qsizetype length)
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(int(location));
        cursor.setPosition(int(location + length), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }

    // Built from the start and end of the selection and not from anchor and caret, so the result
    // is the same whichever way the selection was made, and a caret gives length 0.
    findtext::Range viewSelection()
    {
        const QTextCursor cursor = view()->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }

    QuillMarigoldTextView *view() { return m_document->textView(); }

    // Looks the command up in the window's menus, so a test that triggers the result takes the
    // user's path through the action and not a direct call to the finder.
    ValidatedAction *item(MenuCommand command)
    {
        return qmtest::commandAction(*m_document->window(), command);
    }

    int m_alerts = 0;
    QString m_alertTitle;
    // The first button lets Replace All go ahead; one test sets the next value to abort it.
    int m_answer = platform::ui::Alert::FirstButtonReturn;
};

// --- where a search starts, goes on and stops

enum class Command { Next, Previous };

// One search: the state before the command, the settings, and the outcome. The defaults are Find
// Next for "beta" in all entries, ignoring case and not limited to whole words, so a case names
// only what differs.
struct WalkCase {
    const char *what;
    std::vector<std::string> selection = {};   // rows selected before the command
    // Only meaningful with exactly one entry selected, because the view must be showing that
    // entry's text. Without a value the selection stays as selecting the row left it.
    std::optional<findtext::Range> caret = {}; // the view's selection in the one selected entry
    Command command = Command::Next;
    const char *text = "beta";
    bool all = true;
    bool wholeWords = false;
    bool ignoreCase = true;
    std::vector<const char *> hidden = {};
    // The entry then selected with the match selected in its text; no entry: a beep, nothing changed.
    const char *found = nullptr;
    // Compared only when found is set; location and length count in the found entry's plain text.
    findtext::Range match = {};
    // Read only when found is null. It is false for the one case where the command has nothing to
    // search and stays silent: no row selected with all entries off.
    bool beeps = true;
};

void PrintTo(const WalkCase &c, std::ostream *os)
{
    *os << c.what;
}

class FindCommands : public FindFixture, public testing::WithParamInterface<WalkCase>
{
};

// Sets up the tree, the rows, the caret and the settings, triggers the menu command, then checks
// either the newly selected entry and match or the beep with the row selection as it was.
TEST_P(FindCommands, SelectTheMatchOrBeep)
{
    const WalkCase &c = GetParam();
    makeFindDocument();
    hide({});
    // The names come in a vector, which hide() cannot take as its initializer list, so its steps
    // are repeated here: change the visibility first, then refresh.
    for (const char *name : c.hidden)
        s[name]->setVisible(false);
    m_document->updateSecret(nullptr, true);
    m_document->initExpansions(m_document->rootSecret().get());
    select(c.selection);
    // Has to follow select(), which brings the entry's text into the view; positions set earlier
    // would apply to another text.
    if (c.caret)
        setViewSelection(c.caret->location, c.caret->length);
    prefs().setSearchString(QString::fromUtf8(c.text));
    prefs().setAllEntries(c.all);
    prefs().setWholeWords(c.wholeWords);
    prefs().setIgnoreCase(c.ignoreCase);
    // Taken after the selection is made and before the command, so a failed search can be shown to
    // leave the same row selected.
    const std::string before = selectedName();

    if (c.command == Command::Next)
        item(MenuCommand::FindNextAction)->trigger();
    else
        item(MenuCommand::FindPreviousAction)->trigger();

    if (c.found) {
        EXPECT_EQ(m_beeps, 0);
        EXPECT_EQ(selectedName(), c.found);
        EXPECT_EQ(viewSelection(), c.match);
        // A hit also moves the keyboard focus into the text, so that typing goes to the selected
        // match and not to the tree or the find panel.
        EXPECT_EQ(m_document->window()->focusWidget(), view());
    } else {
        EXPECT_EQ(m_beeps, c.beeps ? 1 : 0);
        EXPECT_EQ(selectedName(), before);
    }
    EXPECT_FALSE(m_document->isDocumentEdited()) << "a search changes no note";
}

// Ranges follow from the notes: "beta" sits at 6 in "alpha beta" and "gamma beta delta", and at 0
// in "betamax" and "Beta end". From {6, 4} in AB1 the search goes on at 10, finds nothing in "
// delta" and reaches B1; with whole words "betamax" fails too and E is next. A caret at 10 in
// "alpha beta" has no text after it, so the entry is searched again from its start. With E hidden,
// the last top level entry is folder B, and Previous goes to AB1 without looking into B1.
INSTANTIATE_TEST_SUITE_P(
    Walks, FindCommands,
    testing::Values(
        WalkCase{.what = "nothing selected next starts at the top", .found = "A1", .match = {6, 4}},
        WalkCase{.what = "nothing selected previous starts at the last top level entry",
                 .command = Command::Previous,
                 .found = "E",
                 .match = {0, 4}},
        WalkCase{.what = "last top level folder passed over with its contents",
                 .command = Command::Previous,
                 .hidden = {"E"},
                 .found = "AB1",
                 .match = {6, 4}},
        WalkCase{.what = "nothing selected all entries off searches nothing", .all = false, .beeps = false},
        WalkCase{.what = "several rows count as nothing selected",
                 .selection = {"AB1", "E"},
                 .found = "A1",
                 .match = {6, 4}},
        WalkCase{.what = "caret before the match in the shown entry",
                 .selection = {"A1"},
                 .caret = {{0, 0}},
                 .found = "A1",
                 .match = {6, 4}},
        WalkCase{.what = "caret at the very end searches the entry again",
                 .selection = {"A1"},
                 .caret = {{10, 0}},
                 .found = "A1",
                 .match = {6, 4}},
        WalkCase{.what = "match reaching the end found again with all entries off",
                 .selection = {"A1"},
                 .caret = {{6, 4}},
                 .all = false,
                 .found = "A1",
                 .match = {6, 4}},
        WalkCase{.what = "after the match the next entry",
                 .selection = {"AB1"},
                 .caret = {{6, 4}},
                 .found = "B1",
                 .match = {0, 4}},
        WalkCase{.what = "after the match all entries off beeps",
                 .selection = {"AB1"},
                 .caret = {{6, 4}},
                 .all = false},
        WalkCase{.what = "whole words pass over a longer word forward",
                 .selection = {"AB1"},
                 .caret = {{6, 4}},
                 .wholeWords = true,
                 .found = "E",
                 .match = {0, 4}},
        WalkCase{.what = "whole words pass over a longer word backward",
                 .selection = {"E"},
                 .caret = {{0, 0}},
                 .command = Command::Previous,
                 .wholeWords = true,
                 .found = "AB1",
                 .match = {6, 4}},
        WalkCase{.what = "case counts when not ignored",
                 .selection = {"AB1"},
                 .caret = {{6, 4}},
                 .wholeWords = true,
                 .ignoreCase = false},
        WalkCase{.what = "case counted passes over notes that match only ignoring it",
                 .text = "Beta",
                 .ignoreCase = false,
                 .found = "E",
                 .match = {0, 4}},
        WalkCase{.what = "case counted previous finds the last note that matches with it",
                 .selection = {"E"},
                 .caret = {{0, 0}},
                 .command = Command::Previous,
                 .text = "beta",
                 .ignoreCase = false,
                 .found = "B1",
                 .match = {0, 4}},
        WalkCase{.what = "caret at the start previous goes back",
                 .selection = {"AB1"},
                 .caret = {{0, 0}},
                 .command = Command::Previous,
                 .found = "A1",
                 .match = {6, 4}},
        WalkCase{.what = "caret at the start previous all entries off beeps",
                 .selection = {"AB1"},
                 .caret = {{0, 0}},
                 .command = Command::Previous,
                 .all = false},
        WalkCase{.what = "after the last match in the tree no wrap", .selection = {"E"}, .caret = {{0, 4}}},
        WalkCase{.what = "folder selected next from its first descendant",
                 .selection = {"B"},
                 .found = "B1",
                 .match = {0, 4}},
        WalkCase{.what = "folder selected all entries off beeps", .selection = {"B"}, .all = false},
        WalkCase{.what = "folder selected previous searches before it",
                 .selection = {"B"},
                 .command = Command::Previous,
                 .found = "AB1",
                 .match = {6, 4}},
        WalkCase{
            .what = "hidden entries are not searched", .hidden = {"A1"}, .found = "AB1", .match = {6, 4}},
        WalkCase{.what = "empty text next beeps", .selection = {"A1"}, .text = ""},
        WalkCase{.what = "empty text previous beeps",
                 .selection = {"A1"},
                 .command = Command::Previous,
                 .text = ""}),
    qmtest::PrintedName());

// Covers the two searches and Replace All on a locked document: one beep each, no question, and
// the stored bytes as they were.
TEST_F(FindFixture, ALockedDocumentOnlyBeeps)
{
    makeFindDocument();
    select({"A1"});
    prefs().setSearchString(QStringLiteral("beta"));
    const QByteArray note = s["A1"]->RTFData();
    m_document->setLocked(true);
    // Setting the flag is followed by the lock controller's update, so the commands meet the
    // document in its locked state.
    m_document->lockController().updateLock();
    // An item is triggered only if it validates, as a real menu would do it. Three beeps therefore
    // also show that the commands stay enabled under the lock and refuse when run.
    for (MenuCommand command :
         {MenuCommand::FindNextAction, MenuCommand::FindPreviousAction, MenuCommand::ReplaceAllAction})
        m_document->menus().validateMenuItem(item(command)) ? item(command)->trigger() : void();
    EXPECT_EQ(m_beeps, 3);
    EXPECT_EQ(m_alerts, 0) << "Replace All beeps before its question";
    EXPECT_EQ(s["A1"]->RTFData(), note);
    EXPECT_EQ(m_document->entryTextCache().size(), 0u) << "a locked document keeps no plain texts";
}

// The search must see text that was typed but not yet stored. "alpha beta" has 10 characters and
// the typed text begins with a space, so "zeta" is found at 11.
TEST_F(FindFixture, TheShownEntrysTypedTextIsSearched)
{
    makeFindDocument();
    select({"A1"});
    view()->moveCursor(QTextCursor::End);
    view()->insertPlainText(QStringLiteral(" zeta"));
    // Typing leaves the caret behind "zeta"; moving it to the start puts the new word ahead of the
    // search.
    setViewSelection(0, 0);
    prefs().setSearchString(QStringLiteral("zeta"));
    m_document->finder().findNextAction(nullptr);
    EXPECT_EQ(m_beeps, 0);
    EXPECT_EQ(viewSelection(), (findtext::Range{11, 4}));
    // After the search the typed text is in the entry's own note too, not just in the view.
    EXPECT_EQ(plainOf(*s["A1"]), QStringLiteral("alpha beta zeta"));
}

TEST_F(FindFixture, FindAndReplaceCommandsSitInTheEditMenusFindSubmenu)
{
    makeFindDocument();
    const auto *findMenu = m_document->window()->menuBar()->findChild<QMenu *>(QStringLiteral("findMenu"));
    ASSERT_NE(findMenu, nullptr);
    // An empty key sequence stands for a command without a shortcut, and the comparison below then
    // requires the action to have none.
    const std::vector<std::pair<MenuCommand, QKeySequence>> expected = {
        {MenuCommand::FindAction, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {MenuCommand::FindNextAction, QKeySequence(Qt::CTRL | Qt::Key_G)},
        {MenuCommand::FindPreviousAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {MenuCommand::FindSelectionAction, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {MenuCommand::JumpToSelectionAction, QKeySequence(Qt::CTRL | Qt::Key_J)},
        {MenuCommand::ReplaceAction, QKeySequence()},
        {MenuCommand::ReplaceAllAction, QKeySequence()},
    };
    for (const auto &[command, keys] : expected) {
        SCOPED_TRACE(qmtest::nameOf(command));
        ValidatedAction *action = item(command);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(findMenu->actions().contains(action));
        EXPECT_EQ(action->shortcut(), keys);
        EXPECT_TRUE(action->validate());
    }
    // No other command of the window shares a key with them.
    for (auto *action : m_document->window()->findChildren<ValidatedAction *>()) {
        // Actions without a shortcut are passed over, since an empty sequence would equal those of
        // the two Replace commands and report a clash where there is none.
        if (action->shortcut().isEmpty() || findMenu->actions().contains(action))
            continue;
        for (const auto &[command, keys] : expected)
            EXPECT_NE(action->shortcut(), keys) << qmtest::commandName<MenuCommand>(*action).toStdString()
                                                << " and " << qmtest::nameOf(command);
    }
}

// --- Replace All

TEST_F(FindFixture, ReplaceAllRewritesVisibleEntriesInTheirOwnFormatOnly)
{
    // One run over four situations: A1 as RTF with a match, AB1 as RTFD with a match and shown in
    // the view, B1 without a match, and E with a match but hidden.
    makeFindDocument();
    setNote("A1", "alpha beta", false);
    setNote("B1", "no match here");
    // Keeps the stored bytes and not the plain text, so that writing the same text again in
    // another encoding would also count as a change.
    const QByteArray untouched = s["B1"]->RTFData();
    const QByteArray hidden = s["E"]->RTFData();
    hide({"E"});
    // AB1 is on show during the replacement, so the test covers the view's copy of the text as
    // well as the stored note.
    select({"AB1"});
    prefs().setSearchString(QStringLiteral("beta"));
    prefs().setReplaceString(QStringLiteral("BETA!"));

    m_document->finder().replaceAllAction(nullptr);

    EXPECT_EQ(m_alerts, 1);
    EXPECT_EQ(m_beeps, 0);
    EXPECT_FALSE(s["A1"]->isRTFD()) << "RTF stays RTF";
    EXPECT_EQ(plainOf(*s["A1"]), QStringLiteral("alpha BETA!"));
    EXPECT_TRUE(s["AB1"]->isRTFD()) << "RTFD stays RTFD";
    EXPECT_EQ(plainOf(*s["AB1"]), QStringLiteral("gamma BETA! delta"));
    EXPECT_EQ(s["B1"]->RTFData(), untouched) << "an entry without a match is not stored again";
    EXPECT_EQ(s["E"]->RTFData(), hidden) << "a hidden entry is not changed";
    EXPECT_TRUE(m_document->isDocumentEdited());
    // The view shows the stored text, and its undo cannot bring back what was replaced.
    EXPECT_EQ(view()->toPlainText(), QStringLiteral("gamma BETA! delta"));
    EXPECT_FALSE(view()->document()->isUndoAvailable());
    // Undo is also called, not just asked about, to show that the text stays replaced: bringing
    // the old text back into the view would put it at odds with the stored note.
    view()->undo();
    EXPECT_EQ(view()->toPlainText(), QStringLiteral("gamma BETA! delta"));
}

// One note in E with its settings. The range matters to the command only when onSelection is true,
// though it is set in the view either way.
struct ReplaceAllCase {
    const char *what;
    const char *note;
    const char *text;
    const char *with;
    bool wholeWords = false;
    bool ignoreCase = true;
    bool onSelection = false;
    findtext::Range viewSelection = {};
    const char *expected = nullptr; // the note afterwards; null: unchanged, with a beep
};

void PrintTo(const ReplaceAllCase &c, std::ostream *os)
{
    *os << c.what;
}

class ReplaceAllCases : public FindFixture, public testing::WithParamInterface<ReplaceAllCase>
{
};

// Runs Replace All with E as the only note that can match, then checks the stored note, the view,
// the beeps and the edited state together.
TEST_P(ReplaceAllCases, ReplaceEveryMatchOnceOrBeep)
{
    const ReplaceAllCase &c = GetParam();
    makeFindDocument();
    // "nothing" holds none of the searched texts ("beta", "a", "-"), so a beep or a change can
    // only come from E. The loop fills E too, and the next line gives it the note of the case.
    for (const char *name : {"A1", "AB1", "B1", "E"})
        setNote(name, QStringLiteral("nothing"));
    setNote("E", QString::fromUtf8(c.note));
    const QByteArray before = s["E"]->RTFData();
    // Selected after its note is set, so the view loads the case's text and the range below falls
    // on it.
    select({"E"});
    setViewSelection(c.viewSelection.location, c.viewSelection.length);
    prefs().setSearchString(QString::fromUtf8(c.text));
    prefs().setReplaceString(QString::fromUtf8(c.with));
    prefs().setWholeWords(c.wholeWords);
    prefs().setIgnoreCase(c.ignoreCase);
    prefs().setReplaceAllOnSelection(c.onSelection);

    m_document->finder().replaceAllAction(nullptr);

    // The question comes before the search: it is asked once even when the text is empty or has no
    // match, and the beep follows the answer.
    EXPECT_EQ(m_alerts, 1);
    if (c.expected) {
        EXPECT_EQ(m_beeps, 0);
        EXPECT_EQ(plainOf(*s["E"]), QString::fromUtf8(c.expected));
        EXPECT_EQ(view()->toPlainText(), QString::fromUtf8(c.expected));
        EXPECT_TRUE(m_document->isDocumentEdited());
    } else {
        EXPECT_EQ(m_beeps, 1);
        EXPECT_EQ(s["E"]->RTFData(), before);
        EXPECT_FALSE(m_document->isDocumentEdited());
    }
    for (const char *name : {"A1", "AB1", "B1"})
        EXPECT_EQ(plainOf(*s[name]), QStringLiteral("nothing"));
}

// A replacement is not searched again: in "aa" with "a" to "aa" the two original letters are each
// replaced once, giving "aaaa". Line ends become single newlines, so "x\r\ny\rz" is stored as
// "x\ny\nz". The range {3, 8} covers positions 3 to 11 of "beta beta beta"; the matches lie at 0
// to 4, 5 to 9 and 10 to 14, and only the middle one is wholly inside.
INSTANTIATE_TEST_SUITE_P(
    Notes, ReplaceAllCases,
    testing::Values(
        ReplaceAllCase{.what = "every match",
                       .note = "beta, Beta and BETA",
                       .text = "beta",
                       .with = "x",
                       .expected = "x, x and x"},
        ReplaceAllCase{.what = "case counts when not ignored",
                       .note = "beta, Beta and BETA",
                       .text = "beta",
                       .with = "x",
                       .ignoreCase = false,
                       .expected = "x, Beta and BETA"},
        ReplaceAllCase{.what = "replacement holding the text ends",
                       .note = "beta beta",
                       .text = "beta",
                       .with = "betabeta",
                       .expected = "betabeta betabeta"},
        ReplaceAllCase{.what = "replacement made of the text twice over",
                       .note = "aa",
                       .text = "a",
                       .with = "aa",
                       .expected = "aaaa"},
        ReplaceAllCase{.what = "replacement with line ends",
                       .note = "a beta b beta",
                       .text = "beta",
                       .with = "x\r\ny\rz",
                       .expected = "a x\ny\nz b x\ny\nz"},
        ReplaceAllCase{
            .what = "empty replacement removes", .note = "a-b-c", .text = "-", .with = "", .expected = "abc"},
        ReplaceAllCase{.what = "whole words only",
                       .note = "beta betamax alphabeta beta.",
                       .text = "beta",
                       .with = "B",
                       .wholeWords = true,
                       .expected = "B betamax alphabeta B."},
        ReplaceAllCase{.what = "whole words never matching",
                       .note = "betamax alphabeta",
                       .text = "beta",
                       .with = "B",
                       .wholeWords = true},
        ReplaceAllCase{.what = "empty text", .note = "beta", .text = "", .with = "x"},
        ReplaceAllCase{.what = "no match", .note = "alpha", .text = "beta", .with = "x"},
        ReplaceAllCase{.what = "in the selection only",
                       .note = "beta beta beta",
                       .text = "beta",
                       .with = "x",
                       .onSelection = true,
                       .viewSelection = {3, 8},
                       .expected = "beta x beta"},
        ReplaceAllCase{.what = "in an empty selection",
                       .note = "beta beta",
                       .text = "beta",
                       .with = "x",
                       .onSelection = true,
                       .viewSelection = {9, 0}}),
    qmtest::PrintedName());

// With all entries off only the one selected entry is rewritten, although A1 and E match too.
TEST_F(FindFixture, ReplaceAllWithAllEntriesOffChangesTheSelectedEntryOnly)
{
    makeFindDocument();
    select({"AB1"});
    prefs().setSearchString(QStringLiteral("beta"));
    prefs().setReplaceString(QStringLiteral("x"));
    prefs().setAllEntries(false);
    m_document->finder().replaceAllAction(nullptr);
    EXPECT_EQ(plainOf(*s["AB1"]), QStringLiteral("gamma x delta"));
    EXPECT_EQ(plainOf(*s["A1"]), QStringLiteral("alpha beta"));
    EXPECT_EQ(plainOf(*s["E"]), QStringLiteral("Beta end"));

    // A folder selected: nothing to start from.
    select({"A"});
    // A folder has no note of its own to replace in, and its contents do not stand in for it: the
    // command beeps and A1, which lies below A, keeps its "beta".
    m_document->finder().replaceAllAction(nullptr);
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(plainOf(*s["A1"]), QStringLiteral("alpha beta"));
}

// Two ways to end without a change and without a beep. The first run is aborted at the question;
// the second is confirmed but limited to a selection while no entry is selected. Both ask, hence
// two alerts. An empty selection inside a selected entry is different and does beep.
TEST_F(FindFixture, ReplaceAllAnsweredAbortOrInSelectionWithoutAnEntryChangesNothingQuietly)
{
    makeFindDocument();
    prefs().setSearchString(QStringLiteral("beta"));
    prefs().setReplaceString(QStringLiteral("x"));
    m_answer = platform::ui::Alert::FirstButtonReturn + 1;
    select({"A1"});
    m_document->finder().replaceAllAction(nullptr);
    EXPECT_EQ(m_alertTitle, platform::ui::localizedString(QStringLiteral("NoUndoTitle")));

    m_answer = platform::ui::Alert::FirstButtonReturn;
    prefs().setReplaceAllOnSelection(true);
    select({});
    m_document->finder().replaceAllAction(nullptr);

    EXPECT_EQ(m_alerts, 2);
    EXPECT_EQ(m_beeps, 0);
    EXPECT_EQ(plainOf(*s["A1"]), QStringLiteral("alpha beta"));
    EXPECT_FALSE(m_document->isDocumentEdited());
}

// The replacement has to take over the format of the text it replaces, and that format must not
// spill into the text after it.
TEST_F(FindFixture, ReplaceAllKeepsTheLookOfTheReplacedText)
{
    makeFindDocument();
    QTextDocument rich;
    QTextCursor cursor(&rich);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("plain "));
    cursor.insertText(QStringLiteral("beta"), bold);
    // The plain format is passed explicitly, because an insertion without one would go on in the
    // bold of the text just before the cursor.
    cursor.insertText(QStringLiteral(" plain"), QTextCharFormat());
    s["E"]->setRTFDData(platform::text::writeRtfd(rich));
    prefs().setSearchString(QStringLiteral("beta"));
    prefs().setReplaceString(QStringLiteral("gamma"));
    m_document->finder().replaceAllAction(nullptr);

    QTextDocument stored;
    ASSERT_TRUE(platform::text::readRtfd(s["E"]->RTFData(), stored));
    EXPECT_EQ(stored.toPlainText(), QStringLiteral("plain gamma plain"));
    QTextCursor at(&stored);
    // A cursor's charFormat is that of the character before it. In "plain gamma plain" position 7
    // reads the "g" at 6, the first replaced letter, and position 13 reads the "p" at 12, just
    // past the replacement.
    at.setPosition(7);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    at.setPosition(13);
    EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
}

// --- Replace, Use Selection for Find, Jump to Selection

TEST_F(FindFixture, ReplaceTypesTheReplacementOverTheSelectionAndCanBeUndone)
{
    // Replace acts on whatever is selected: the search text is "other" while "beta" is selected,
    // and it is still replaced. It goes in like typing, so the view's undo brings the old text
    // back, unlike after Replace All.
    makeFindDocument();
    select({"AB1"});
    setViewSelection(6, 4);
    prefs().setSearchString(QStringLiteral("other"));
    prefs().setReplaceString(QStringLiteral("BETA"));
    m_document->finder().replaceAction(nullptr);
    EXPECT_EQ(view()->toPlainText(), QStringLiteral("gamma BETA delta"))
        << "the selection is not compared first";
    EXPECT_TRUE(m_document->isDocumentEdited());
    view()->undo();
    EXPECT_EQ(view()->toPlainText(), QStringLiteral("gamma beta delta"));

    // Nothing to type into: a folder, no entry, an unreadable note.
    s["E"]->setRTFDData(QByteArray("not a note"));
    // Each of the three selections has to add one beep of its own, which makes the count of three
    // below.
    for (const std::vector<std::string> &selection :
         {std::vector<std::string>{"A"}, std::vector<std::string>{}, std::vector<std::string>{"E"}})
        select(selection), m_document->finder().replaceAction(nullptr);
    EXPECT_EQ(m_beeps, 3);
    EXPECT_EQ(s["E"]->RTFData(), QByteArray("not a note"));
}

TEST_F(FindFixture, UseSelectionForFindTakesTheSelectedTextIntoTheSettingsAndTheBuffer)
{
    makeFindDocument();
    // The shared panel is obtained before the command runs, so its search field has to follow a
    // change made while it already exists.
    QuillMarigoldFindWindow *panel = QuillMarigoldFindWindow::sharedInstance();
    ASSERT_NE(panel, nullptr);
    select({"AB1"});
    setViewSelection(0, 10);
    item(MenuCommand::FindSelectionAction)->trigger();
    EXPECT_EQ(prefs().getSearchString(), QStringLiteral("gamma beta"));
    EXPECT_EQ(platform::ui::findPasteboardString(), QStringLiteral("gamma beta"));
    EXPECT_EQ(panel->window()->findChild<QLineEdit *>(QStringLiteral("searchField"))->text(),
              QStringLiteral("gamma beta"))
        << "the panel, hidden or not, shows the new text";

    // With a folder selected there is no text to take, so the command beeps and the earlier search
    // text is kept, not emptied.
    select({"B"});
    m_document->finder().findSelectionAction(nullptr);
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(prefs().getSearchString(), QStringLiteral("gamma beta"));
}

TEST_F(FindFixture, JumpToSelectionScrollsTheRowAndTheTextIntoSight)
{
    makeFindDocument();
    QString longNote;
    // 300 lines are far more than a window 300 pixels high can show, so the end of the note is out
    // of sight until the view scrolls.
    for (int i = 0; i < 300; ++i)
        longNote += QStringLiteral("line %1\n").arg(i);
    setNote("E", longNote + QStringLiteral("the end"));
    m_document->window()->resize(600, 300);
    select({"E"});
    // The length of the lines before it is the position where "the end" starts; the selection
    // covers "the".
    setViewSelection(longNote.size(), 3);
    // Placing the cursor can scroll the view by itself. Going back to the top makes sure the
    // scrolling checked below comes from the command.
    view()->verticalScrollBar()->setValue(0);
    m_document->finder().jumpToSelectionAction(nullptr);
    EXPECT_GT(view()->verticalScrollBar()->value(), 0);
    // With no row selected the command has nothing to show and does so without a beep, unlike the
    // search and replace commands.
    select({});
    m_document->finder().jumpToSelectionAction(nullptr);
    EXPECT_EQ(m_beeps, 0);
}

// The search works on plain text while the match is selected in the rich view, so a table cell, a
// picture or a paragraph end counted differently in the two would shift the selection. E holds the
// table as RTF; B1 holds the same content plus an attachment and a second "beta" as RTFD.
TEST_F(FindFixture, TheMatchIsSelectedWhereTheViewHoldsItPastTablesPicturesAndParagraphs)
{
    makeFindDocument();
    // A table, an attachment and paragraphs before the match: the stored text's positions must be
    // the view's.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\n"
                           "\\f0\\fs24 first line\\par\n"
                           "\\trowd\\cellx2000\\cellx4000 cell one\\cell cell two\\par more\\cell\\row\n"
                           "\\pard after the table, {\\b bold} beta here\\par last}";
    s["E"]->setRTFData(rtf);
    QTextDocument rich;
    ASSERT_TRUE(platform::text::readRtf(rtf, rich));
    QTextCursor cursor(&rich);
    cursor.movePosition(QTextCursor::End);
    platform::text::insertAttachment(cursor,
                                     platform::text::FileWrapper{QStringLiteral("a.txt"), false, "x", {}});
    cursor.insertText(QStringLiteral(" and beta again"));
    s["B1"]->setRTFDData(platform::text::writeRtfd(rich));
    // Upper case on purpose: the selected text below must be the note's own "beta" and not an echo
    // of the search text.
    prefs().setSearchString(QStringLiteral("BETA"));
    for (const char *name : {"B1", "E"}) {
        SCOPED_TRACE(name);
        select({name});
        setViewSelection(0, 0);
        // In B1 the second round goes past the attachment to "and beta again". E has one match and
        // is the last entry, so its second round finds nothing further and the first match stays
        // selected; the checks hold in both rounds.
        for (int round = 0; round < 2; ++round) {
            m_document->finder().findNextAction(nullptr);
            EXPECT_EQ(selectedName(), name);
            // Comparing the selected characters and not a number catches a shift of a single
            // position, whatever the table and the attachment count for.
            EXPECT_EQ(view()->textCursor().selectedText(), QStringLiteral("beta"));
        }
    }
}
