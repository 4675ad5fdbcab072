// The document's editing side over a window made from the real interface file: which commands the
// menus offer, where new secrets go, delete with the tree's undo, duplicates, the entry text kept
// in step with the view (unchanged notes keep their bytes), the look-up by name and the date entries.
#include "DocumentTestSupport.h"

#include "document/QuillMarigoldTextView.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuValidation.h"
#include "support/MenuCommands.h"
#include "support/ParamNames.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>

using doctest::DocumentFixture;
using platform::ui::ChangeKind;
using platform::ui::ValidatedAction;
using Command = DocumentMenus::Command;

namespace
{
// Stands for the commands of another part of the program.
enum class OtherCommand { Something };
} // namespace

namespace
{

// Plain text of stored note data, read by the rich-text layer.
QString plainTextOf(const Secret &entry)
{
    // RTFData() returns the stored bytes in either form, so isRTFD() has to choose the reader. The
    // text comes from the stored data and not from the view, which lets tests tell what was saved
    // from what is shown.
    QTextDocument text;
    if (entry.isRTFD())
        platform::text::readRtfd(entry.RTFData(), text);
    else
        platform::text::readRtf(entry.RTFData(), text);
    return text.toPlainText();
}

// The counterpart of plainTextOf: it makes note data that the document can load, with the same
// rich-text layer that reads it back.
QByteArray rtfdOf(const QString &plain)
{
    QTextDocument text;
    text.setPlainText(plain);
    return platform::text::writeRtfd(text);
}

// A null pointer becomes "(none)", so a single result that may be null can be wrapped in a list
// and compared by name. A failed check then prints names instead of addresses.
std::vector<std::string> namesOf(const std::vector<Secret::Ptr> &secrets)
{
    std::vector<std::string> names;
    for (const Secret::Ptr &secret : secrets)
        names.push_back(secret ? secret->name().toStdString() : "(none)");
    return names;
}

// The secret's name is open for editing in the outline.
bool nameIsOpen(QuillMarigoldDocument *document, const Secret::Ptr &secret)
{
    QuillMarigoldOutlineView *outline = document->outlineView();
    // While a name is being edited, the view holds an editor widget for that row; otherwise
    // indexWidget() returns null.
    return outline->indexWidget(outline->outlineModel()->indexOf(secret.get())) != nullptr;
}

std::vector<std::string> childNames(const Secret::Ptr &folder)
{
    return namesOf(folder->childrenEnumerator());
}

} // namespace

class EditFixture : public DocumentFixture
{
  protected:
    void TearDown() override
    {
        // These handlers are shared by the whole process, and the tests' lambdas capture local
        // variables that are gone by now. They are removed before the base class closes the
        // documents, so closing cannot call into them.
        platform::ui::Alert::setAnswererForTesting({});
        platform::ui::setBeepHandlerForTesting({});
        DocumentPrinting::setPrintDeviceForTesting({});
        DocumentFixture::TearDown();
    }

    // The document with its menus, the tree unsorted (so that "at the end" can be seen) unless asked.
    QuillMarigoldDocument *makeEditableDocument(bool sorted = false)
    {
        QuillMarigoldDocument *document = makeDocument();
        // Must come before the update below, so that the outline is brought up to date with the
        // children in their unsorted order.
        if (!sorted)
            document->rootSecret()->setSortMode(0);
        document->updateSecret(nullptr, true);
        document->menus().installMenuItems();
        // Delete, Undo and the date commands act on the tree or on the text depending on the
        // focus. Starting in the outline makes them act on the tree until a test moves the focus.
        document->outlineView()->setFocus();
        return document;
    }

    // Null when the window has no item for the command. Items exist only after installMenuItems(),
    // and the tests that use the result directly rely on the command being one of the installed
    // ones.
    ValidatedAction *item(Command command) { return qmtest::commandAction(*m_document->window(), command); }

    // A command another part of the program puts into the menus, validated by the document.
    bool validates(Command command)
    {
        if (ValidatedAction *installed = item(command))
            return installed->validate();
        // The first question about such a command adds an item to the separate menu and later ones
        // find it there, so each command has one item at most. The window's own menus stay as they
        // were installed.
        ValidatedAction *other = qmtest::commandAction(m_otherCommands, command);
        if (!other)
            other = m_document->menus().addMenuItem(&m_otherCommands, nullptr, command);
        return other->validate();
    }

    // The names are keys of the tree built by the fixture. A name not in the map would add a null
    // secret to it, so use only names from buildTree() or ones the test has entered.
    void select(std::initializer_list<const char *> names)
    {
        std::vector<Secret::Ptr> secrets;
        for (const char *name : names)
            secrets.push_back(s[name]);
        m_document->selectSecrets(secrets);
    }

    QTextEdit *text() { return m_document->textView(); }

    void type(const QString &characters)
    {
        // The keys go through the widget's event handling, so a read-only view refuses them as it
        // would the user's. They land at the cursor, which is at the start of a freshly loaded
        // note unless the note has a stored selection or the test moves it.
        text()->setFocus();
        QTest::keyClicks(text(), characters);
    }

    // The items of the commands that another part of the program puts into the menus.
    QMenu m_otherCommands;
};

// A table of cases over the fixture.
template <class Case> class EditCases : public EditFixture, public ::testing::WithParamInterface<Case>
{
};

// --- the validation table

// What holds in a state of the document.
enum StateFlag : unsigned {
    // Single bits, so that a case can join several with |. Selection | Edited | File is 4 + 8 + 32
    // = 44, for example.
    Locked = 1,
    Sheet = 2,
    Selection = 4,
    Edited = 8,
    MetaChanged = 16,
    File = 32,
    Password = 64,
};

struct ValidationCase {
    const char *name;
    unsigned state; // StateFlags
    // The commands enabled in this state; every other command of the list below is disabled.
    std::vector<Command> enabled;
};

void PrintTo(const ValidationCase &c, std::ostream *os)
{
    *os << c.name;
}

using EditValidation = EditCases<ValidationCase>;

TEST_P(EditValidation, CommandsAreEnabledAsTheStateAllows)
{
    // The state is built up step by step from the flags, with the lock and the sheet last, since
    // those two are meant to disable commands in a document that is otherwise ready for them.
    const ValidationCase &c = GetParam();
    QuillMarigoldDocument *document = makeEditableDocument();
    if (c.state & Selection)
        select({"A1"});
    else
        document->selectSecret(nullptr);
    if (c.state & File)
        document->setFileName(QStringLiteral("/nonexistent/notes.quillmarigold"));
    if (c.state & Password)
        document->setPassword(QStringLiteral("pw"));
    // Cleared only after the selection, the file name and the password are set, so that none of
    // these steps can count as an edit. The line after it then adds the one change the case asks
    // for.
    document->updateChangeCount(ChangeKind::Cleared);
    if (c.state & Edited)
        document->updateChangeCount(ChangeKind::Done);
    // Written in both directions, true or false, so a value left by the steps above cannot decide
    // the case.
    document->setMetaInformationChanged(c.state & MetaChanged);
    if (c.state & Locked)
        document->setLocked(true);
    // Declared outside the if because the sheet has to stay attached while the commands are
    // validated. It is ended at the bottom, before this local dialog is destroyed.
    QDialog sheet;
    if (c.state & Sheet) {
        ASSERT_TRUE(document->window()->beginSheet(&sheet));
    }

    const Command commands[] = {Command::SaveDocument,
                                Command::SaveDocumentAs,
                                Command::ImportTextFile,
                                Command::Import,
                                Command::Export,
                                Command::NewEntry,
                                Command::NewFolder,
                                Command::Duplicate,
                                Command::Delete,
                                Command::RevertDocumentToSaved,
                                Command::PrintDocument,
                                Command::RunPageLayout,
                                Command::ToggleToolbar,
                                Command::ChangePassword,
                                Command::LockDocument,
                                Command::PasteCurrentDate,
                                Command::PasteCurrentTime,
                                Command::PasteCurrentDateAndTime,
                                Command::Undo,
                                Command::Redo};
    for (Command command : commands) {
        // Each command is checked both ways: one that is enabled without being listed fails the
        // case just as a listed one that is disabled does.
        const bool expected = std::find(c.enabled.begin(), c.enabled.end(), command) != c.enabled.end();
        EXPECT_EQ(validates(command), expected) << qmtest::nameOf(command);
    }
    // An item of no command of the document (the application's own, say) is not the document's
    // to validate.
    ValidatedAction other(QStringLiteral("Other"));
    // Tried first with no command at all and then with one from a different enum. The document has
    // to look at the type of the command, as the number alone could match one of its own.
    EXPECT_FALSE(document->menus().validateMenuItem(&other));
    other.setCommand(OtherCommand::Something);
    EXPECT_FALSE(document->menus().validateMenuItem(&other));
    if (c.state & Sheet)
        platform::ui::Window::endSheet(&sheet, 0);
}

// Commands enabled whenever the document is unlocked and has no sheet.
#define QM_UNLOCKED_COMMANDS                                                                                 \
    Command::ImportTextFile, Command::Import, Command::Export, Command::NewEntry, Command::NewFolder,        \
        Command::PrintDocument, Command::RunPageLayout, Command::ToggleToolbar, Command::ChangePassword,     \
        Command::PasteCurrentDate, Command::PasteCurrentTime, Command::PasteCurrentDateAndTime

// Everything that can enable a command and nothing that disables one: 4 + 8 + 16 + 32 + 64 = 124.
// Adding Locked or Sheet to it shows that these override all the rest.
constexpr unsigned kWorkedOn = Selection | Edited | MetaChanged | File | Password;

// Read together, the rows separate the conditions. Revert needs an edit and a file, a change of
// meta information alone is enough for Save but not for Revert, Duplicate and Delete need a
// selection, and Lock needs a password. Undo and Redo are in no list because nothing has been
// typed or deleted. The toolbar command survives the lock but not a sheet.
INSTANTIATE_TEST_SUITE_P(
    States, EditValidation,
    ::testing::Values(
        ValidationCase{"unlocked clean untitled nothing selected", 0, {QM_UNLOCKED_COMMANDS}},
        ValidationCase{"unlocked edited with file password and selection",
                       Selection | Edited | File | Password,
                       {QM_UNLOCKED_COMMANDS, Command::SaveDocument, Command::SaveDocumentAs,
                        Command::Duplicate, Command::Delete, Command::RevertDocumentToSaved,
                        Command::LockDocument}},
        ValidationCase{"unlocked only meta information changed with file",
                       MetaChanged | File,
                       {QM_UNLOCKED_COMMANDS, Command::SaveDocument, Command::SaveDocumentAs}},
        ValidationCase{"edited without a file",
                       Selection | Edited | Password,
                       {QM_UNLOCKED_COMMANDS, Command::SaveDocument, Command::SaveDocumentAs,
                        Command::Duplicate, Command::Delete, Command::LockDocument}},
        ValidationCase{
            "locked edited with file password and selection", Locked | kWorkedOn, {Command::ToggleToolbar}},
        ValidationCase{"sheet attached edited with file password and selection", Sheet | kWorkedOn, {}}),
    qmtest::PrintedName());

TEST_F(EditFixture, ToolbarItemIsTitledByWhatItDoesAlsoWhileLocked)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    ValidatedAction *toolbarItem = item(Command::ToggleToolbar);
    ASSERT_NE(toolbarItem, nullptr);
    QToolBar *bar = document->window()->findChild<QToolBar *>(QStringLiteral("toolbar"));
    ASSERT_NE(bar, nullptr);

    document->setLocked(true);
    // The title is brought up to date by validate(), as when a menu opens, so each check of the
    // text is preceded by a validation.
    EXPECT_TRUE(toolbarItem->validate());
    EXPECT_EQ(toolbarItem->text(), "Hide Toolbar");
    toolbarItem->trigger();
    // isHidden() tells whether the bar itself was hidden, whatever the state of the window around
    // it.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(toolbarItem->validate());
    EXPECT_EQ(toolbarItem->text(), "Show Toolbar");
}

TEST_F(EditFixture, MenusCarryTheCommandsInTheirGroupsOnce)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    // makeEditableDocument() has already installed the items. This second call must add nothing,
    // or the lists below would show rows twice.
    document->menus().installMenuItems();
    QMenuBar *bar = document->window()->menuBar();
    QStringList menus;
    for (QAction *action : bar->actions())
        menus.append(action->menu()->objectName());
    EXPECT_EQ(menus, (QStringList{"fileMenu", "editMenu", "viewMenu", "formatMenu"}));

    // A menu's rows as shown: "-" for a separator, a sub-menu by its name, an item by its command.
    struct Row {
        // The two converting constructors let a list of expected rows mix commands with strings.
        // Both end up as the text that commandsOf() gives for the real menu.
        QString text;
        Row(Command command) : text(QString::fromStdString(qmtest::nameOf(command))) {}
        Row(const char *text) : text(QLatin1String(text)) {}
    };
    const auto shown = [](std::initializer_list<Row> rows) {
        QStringList texts;
        for (const Row &row : rows)
            texts.append(row.text);
        return texts;
    };
    const auto commandsOf = [&](const char *menuName) {
        QStringList commands;
        // A plain row is cast to ValidatedAction and dereferenced at once, so every row that is
        // neither a separator nor a sub-menu has to be one.
        for (QAction *action : bar->findChild<QMenu *>(QLatin1String(menuName))->actions())
            commands.append(action->isSeparator() ? QStringLiteral("-")
                            : action->menu()
                                ? action->menu()->objectName()
                                : qmtest::commandName<Command>(*qobject_cast<ValidatedAction *>(action)));
        return commands;
    };
    // Save, Import and Export are not among the document's own rows, which is why validates()
    // makes items for them on its own.
    EXPECT_EQ(commandsOf("fileMenu"),
              shown({"-", Command::RunPageLayout, Command::PrintDocument, "-", Command::LockDocument}));
    EXPECT_EQ(commandsOf("editMenu"),
              shown({Command::Undo, Command::Redo, "-", Command::Cut, Command::Copy, Command::Paste,
                     Command::Delete, Command::SelectAll, "-", Command::NewEntry, Command::NewFolder,
                     Command::Duplicate, "-", Command::PasteCurrentDate, Command::PasteCurrentTime,
                     Command::PasteCurrentDateAndTime, "-", "findMenu"}));
    EXPECT_EQ(commandsOf("findMenu"), shown({Command::FindAction, Command::FindNextAction,
                                             Command::FindPreviousAction, Command::FindSelectionAction,
                                             Command::JumpToSelectionAction, Command::JumpToSearchFieldAction,
                                             "-", Command::ReplaceAction, Command::ReplaceAllAction}));
    EXPECT_EQ(commandsOf("formatMenu"),
              shown({Command::Bold, Command::Italic, Command::Underline, "-", Command::OrderFrontFontPanel,
                     Command::OrderFrontColorPanel, "-", Command::PasteAsPlainText,
                     Command::ToggleContinuousSpellChecking}));
    // Every key of the menus reaches one command only.
    QHash<QKeySequence, QString> keys;
    // The search goes through all levels below the window, so items in sub-menus such as findMenu
    // are compared with the rest.
    for (auto *action : document->window()->findChildren<ValidatedAction *>()) {
        // Items without a key all share the empty sequence and would be reported as clashing with
        // each other.
        if (action->shortcut().isEmpty())
            continue;
        EXPECT_FALSE(keys.contains(action->shortcut()))
            << action->shortcut().toString().toStdString() << " of "
            << qmtest::commandName<Command>(*action).toStdString() << " is taken by "
            << keys.value(action->shortcut()).toStdString();
        keys.insert(action->shortcut(), qmtest::commandName<Command>(*action));
    }
    const struct {
        Command command;
        const char *key;
    } shortcuts[] = {{Command::JumpToSearchFieldAction, "Ctrl+Alt+F"},
                     {Command::Bold, "Ctrl+B"},
                     {Command::Italic, "Ctrl+I"},
                     {Command::Underline, "Ctrl+U"},
                     {Command::OrderFrontFontPanel, "Ctrl+T"},
                     {Command::OrderFrontColorPanel, "Ctrl+Shift+C"},
                     {Command::PasteAsPlainText, "Ctrl+Shift+V"}};
    for (const auto &row : shortcuts)
        EXPECT_EQ(item(row.command)->shortcut(), QKeySequence(QLatin1String(row.key)))
            << qmtest::nameOf(row.command);
    EXPECT_EQ(item(Command::NewEntry)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    EXPECT_EQ(item(Command::Duplicate)->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(item(Command::Delete)->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_EQ(item(Command::PrintDocument)->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(item(Command::LockDocument)->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
}

// --- insertion

struct TargetCase {
    // The selection may be empty. The folder is where the new entry is expected, given by its key
    // in the tree.
    const char *name;
    std::vector<const char *> selected;
    const char *folder; // null: the root
};

void PrintTo(const TargetCase &c, std::ostream *os)
{
    *os << c.name;
}

using EditInsertionTarget = EditCases<TargetCase>;

TEST_P(EditInsertionTarget, NewEntryGoesToTheEndOfTheCommonFolderWithItsNameOpen)
{
    const TargetCase &c = GetParam();
    QuillMarigoldDocument *document = makeEditableDocument();
    std::vector<Secret::Ptr> selection;
    for (const char *name : c.selected)
        selection.push_back(s[name]);
    document->selectSecrets(selection);
    // Cleared after selecting, so that the edited flag checked at the end can only come from the
    // new entry.
    document->updateChangeCount(ChangeKind::Cleared);

    item(Command::NewEntry)->trigger();

    // The root has a pointer type of its own, and both branches of the conditional need the same
    // one, hence the conversion.
    const Secret::Ptr folder = c.folder ? s[c.folder] : Secret::Ptr(document->rootSecret());
    // With the tree unsorted, the last child is the one added last. A sorted folder could show
    // "Untitled" anywhere.
    const std::vector<Secret::Ptr> children = folder->childrenEnumerator();
    ASSERT_FALSE(children.empty());
    const Secret::Ptr made = children.back();
    EXPECT_EQ(made->name(), "Untitled");
    EXPECT_FALSE(made->isFolder());
    // Only an entry made by the command for a new one carries this mark here. Entries inserted
    // directly, duplicates and date entries are checked for not having it.
    EXPECT_TRUE(made->wasJustCreated());
    EXPECT_EQ(document->selectedSecret(), made);
    EXPECT_TRUE(nameIsOpen(document, made));
    EXPECT_TRUE(document->isDocumentEdited());
}

// The target is the deepest folder that holds the whole selection, and a single selected folder
// takes the entry itself. A1 lies in A and AB1 in A's sub-folder AB, so the two meet in A, while
// AB1 and E share nothing but the root.
INSTANTIATE_TEST_SUITE_P(
    Selections, EditInsertionTarget,
    ::testing::Values(TargetCase{"nothing selected", {}, nullptr},
                      TargetCase{"entry in a folder", {"AB1"}, "AB"}, TargetCase{"a folder", {"B"}, "B"},
                      TargetCase{"entries in two folders below A", {"A1", "AB1"}, "A"},
                      TargetCase{"a top level entry and a deep one", {"AB1", "E"}, nullptr}),
    qmtest::PrintedName());

TEST_F(EditFixture, InsertionTakesTheNumberGivenAndRefusesASecretAlreadyInTheTree)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    auto first = std::make_shared<Secret>(false, QStringLiteral("first"));
    // Number 0 puts the entry in front of A1. Further down, -1 appends at the end and a null
    // folder stands for the root.
    EXPECT_TRUE(document->editing().insertEntry(first, s["A"], false, 0));
    EXPECT_EQ(childNames(s["A"]), (std::vector<std::string>{"first", "A1", "AB"}));
    EXPECT_EQ(document->selectedSecret(), first);
    EXPECT_FALSE(first->wasJustCreated());
    // Inserted with false as the third argument, the entry is selected but its name is not opened.
    EXPECT_FALSE(nameIsOpen(document, document->selectedSecrets().front()));

    auto folder = std::make_shared<Secret>(true, QStringLiteral("new folder"));
    EXPECT_TRUE(document->editing().insertEntry(folder, nullptr, false, -1));
    EXPECT_EQ(document->rootSecret()->childrenEnumerator().back(), folder);

    // E already has a parent. The insertion has to return false before it changes anything, or E
    // would be listed in two folders; both E's parent and the children of B are checked for that.
    EXPECT_FALSE(document->editing().insertEntry(s["E"], s["B"], false, -1));
    EXPECT_EQ(s["E"]->parent(), document->rootSecret());
    EXPECT_EQ(childNames(s["B"]), (std::vector<std::string>{"B1"}));
}

// --- delete, undo and redo

struct DeleteCase {
    const char *name;
    // Given in tree order, as the selection is compared with this list by name after each undo.
    std::vector<const char *> deleted;
    const char *selectedAfter; // null: nothing
};

void PrintTo(const DeleteCase &c, std::ostream *os)
{
    *os << c.name;
}

using EditDelete = EditCases<DeleteCase>;

TEST_P(EditDelete, SelectsTheNeighbourThenUndoAndRedoAlternate)
{
    const DeleteCase &c = GetParam();
    QuillMarigoldDocument *document = makeEditableDocument();
    // Recorded up front because a deleted secret's parent is null. The list below also holds
    // shared pointers, which keeps the secrets alive while they are out of the tree.
    std::map<std::string, Secret::Ptr> formerParents;
    std::vector<Secret::Ptr> deleted;
    for (const char *name : c.deleted) {
        deleted.push_back(s[name]);
        formerParents[name] = s[name]->parent();
        // Each secret gets a note of its own, so the undo can be checked for bringing back the
        // content and not just the place in the tree.
        s[name]->setRTFDData(rtfdOf(QStringLiteral("note of %1").arg(QLatin1String(name))));
    }
    document->selectSecrets(deleted);
    // Stops the case early if a secret could not be selected. The delete works on the selection
    // and would otherwise cover fewer secrets than the case says.
    ASSERT_EQ(document->numberOfSelectedSecrets(), qint32(deleted.size()));

    item(Command::Delete)->trigger();
    // This holds for nested ones too: when AB and AB1 are deleted together, AB1 is taken out of AB
    // as well, and the undo has to put it back there and not at the top.
    for (const Secret::Ptr &secret : deleted)
        EXPECT_EQ(secret->parent(), nullptr) << secret->name().toStdString();
    EXPECT_EQ(namesOf({document->selectedSecret()}),
              std::vector<std::string>{c.selectedAfter ? c.selectedAfter : "(none)"});
    // One delete is one step, however many secrets it covers, so a single undo brings them all
    // back.
    ASSERT_EQ(document->undoStack()->count(), 1);
    EXPECT_EQ(document->undoStack()->undoText(), "Delete");
    EXPECT_TRUE(item(Command::Undo)->validate());
    EXPECT_EQ(item(Command::Undo)->text(), "&Undo Delete");

    // The second round undoes a delete that was itself redone, which shows that redo leaves
    // everything the next undo needs. The case ends with the secrets deleted.
    for (int round = 0; round < 2; ++round) {
        item(Command::Undo)->trigger();
        for (const Secret::Ptr &secret : deleted) {
            const std::string name = secret->name().toStdString();
            EXPECT_EQ(secret->parent(), formerParents[name]) << name;
            EXPECT_EQ(plainTextOf(*secret), QStringLiteral("note of %1").arg(secret->name())) << name;
        }
        EXPECT_EQ(namesOf(document->selectedSecrets()), namesOf(deleted));
        // The delete was the only step, so Undo has nothing left and Redo takes over.
        EXPECT_FALSE(item(Command::Undo)->validate());
        ASSERT_TRUE(item(Command::Redo)->validate());

        item(Command::Redo)->trigger();
        for (const Secret::Ptr &secret : deleted)
            EXPECT_EQ(secret->parent(), nullptr) << secret->name().toStdString();
    }
}

// The next sibling is chosen first, then the previous one, and the folder itself once it is empty.
// For A1 and B1 together the result is B, as for B1 alone; A1 alone would give AB. A folder
// deleted along with an entry inside it leaves nothing selected.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, EditDelete,
    ::testing::Values(DeleteCase{"first child selects the next sibling", {"A1"}, "AB"},
                      DeleteCase{"last child selects the previous sibling", {"AB"}, "A1"},
                      DeleteCase{"only child of a top level folder selects the folder", {"B1"}, "B"},
                      DeleteCase{"only child of an inner folder selects the folder", {"AB1"}, "AB"},
                      DeleteCase{"last at the top level selects the one before", {"E"}, "B"},
                      DeleteCase{"a folder and an entry inside it select nothing", {"AB", "AB1"}, nullptr},
                      DeleteCase{"several in two folders", {"A1", "B1"}, "B"}),
    qmtest::PrintedName());

TEST_F(EditFixture, DeletingTheOnlySecretLeavesNothingSelectedAndUndoBringsItBackAtTheEnd)
{
    // Built by hand because makeDocument() would bring either the full tree or a window made
    // before the single secret exists. It has to be stored in m_document, which the fixture
    // deletes at the end.
    m_document = new QuillMarigoldDocument;
    const Secret::Ptr only = doctest::add(m_document->rootSecret(), false, "only");
    ASSERT_TRUE(m_document->makeWindowControllers());
    m_document->window()->show();
    m_document->rootSecret()->setSortMode(0);
    m_document->updateSecret(nullptr, true);
    m_document->menus().installMenuItems();
    m_document->selectSecret(only.get());

    item(Command::Delete)->trigger();
    EXPECT_EQ(m_document->numberOfSelectedSecrets(), 0);
    EXPECT_EQ(m_document->rootSecret()->childCount(false), 0);

    // Meanwhile a new entry takes a number; the deleted one comes back after it, with a new number.
    m_document->editing().insertEntry(std::make_shared<Secret>(false, QStringLiteral("later")), nullptr,
                                      false, -1);
    // Undo goes to the text when the focus is there, so the outline needs the focus for the tree's
    // undo to run.
    m_document->outlineView()->setFocus();
    m_document->editing().undo(nullptr);
    EXPECT_EQ(childNames(m_document->rootSecret()), (std::vector<std::string>{"later", "only"}));
    EXPECT_EQ(m_document->selectedSecret(), only);
}

struct AskCase {
    const char *name;
    // The value the alert returns, as if the user had closed it that way.
    int answer;
    bool deletes;
};

void PrintTo(const AskCase &c, std::ostream *os)
{
    *os << c.name;
}

using EditAskBeforeDeleting = EditCases<AskCase>;

TEST_P(EditAskBeforeDeleting, OnlyTheFirstButtonDeletesAndRegistersTheUndo)
{
    const AskCase &c = GetParam();
    QuillMarigoldDocument *document = makeEditableDocument();
    setBool(oxel::keys::AskBeforeDeleting, true);
    QStringList buttons;
    QString message;
    // Answers in place of a dialog that would wait for a user. The lambda writes into the local
    // variables above, so it may be used only until this test ends; TearDown() removes it.
    platform::ui::Alert::setAnswererForTesting([&](const platform::ui::Alert &alert) {
        message = alert.messageText;
        for (int i = 0; i < alert.buttonCount(); ++i)
            buttons.append(alert.buttonTitle(i));
        return c.answer;
    });
    select({"E"});
    // The document must not become edited by a question that was answered with no, so it starts
    // out clean.
    document->updateChangeCount(ChangeKind::Cleared);

    item(Command::Delete)->trigger();
    EXPECT_EQ(message, "Delete the selected entries?");
    EXPECT_EQ(buttons, (QStringList{"Delete", "Cancel"}));
    // Exactly the three effects of a delete are compared with the answer: the entry leaves the
    // tree, one undo step appears and the document counts as edited.
    EXPECT_EQ(s["E"]->parent() == nullptr, c.deletes);
    EXPECT_EQ(document->undoStack()->count(), c.deletes ? 1 : 0);
    EXPECT_EQ(document->isDocumentEdited(), c.deletes);
}

// The buttons count upwards from FirstButtonReturn, so adding 1 means Cancel. The value 0 belongs
// to no button and must not be taken for consent.
INSTANTIATE_TEST_SUITE_P(Answers, EditAskBeforeDeleting,
                         ::testing::Values(AskCase{"Delete", platform::ui::Alert::FirstButtonReturn, true},
                                           AskCase{"Cancel", platform::ui::Alert::FirstButtonReturn + 1,
                                                   false},
                                           AskCase{"closed without a button", 0, false}),
                         qmtest::PrintedName());

TEST_F(EditFixture, WithNothingSelectedDeleteDoesNothing)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    document->selectSecret(nullptr);
    // Called directly because the menu item is disabled without a selection and would not run. The
    // method has to cope with an empty selection itself.
    document->editing().delete_(nullptr);
    EXPECT_EQ(document->undoStack()->count(), 0);
    // Folders are counted too: A, A1, AB, AB1, B, B1 and E make seven, the whole tree.
    EXPECT_EQ(document->rootSecret()->recursiveCount(true, false), 7);
}

// --- duplicate

TEST_F(EditFixture, DuplicateOfAFolderCopiesItsSubtreeToTheEndWithTheNameOpen)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    select({"A"});
    item(Command::Duplicate)->trigger();

    const Secret::Ptr copy = document->rootSecret()->childrenEnumerator().back();
    // The copy has the same name as the original, so only the pointers can show that a new secret
    // was made.
    ASSERT_NE(copy, s["A"]);
    EXPECT_EQ(copy->name(), "A");
    EXPECT_EQ(childNames(copy), (std::vector<std::string>{"A1", "AB"}));
    // The copy's child at index 1 is the copied AB. Its own child is there as well, so the copying
    // goes further down than one level.
    EXPECT_EQ(childNames(copy->childAtIndex(1, false)), (std::vector<std::string>{"AB1"}));
    EXPECT_EQ(document->selectedSecret(), copy);
    EXPECT_TRUE(nameIsOpen(document, copy));
    EXPECT_FALSE(copy->wasJustCreated()) << "naming the copy keeps the focus in the outline";
    EXPECT_EQ(childNames(s["A"]), (std::vector<std::string>{"A1", "AB"}));
}

TEST_F(EditFixture, DuplicateOfSeveralSelectsTheCopiesAndOpensNoName)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    select({"A1", "E"});
    item(Command::Duplicate)->trigger();

    // Each copy goes to the end of its own original's folder. The copies are not collected in the
    // common folder, as a single new entry would be.
    EXPECT_EQ(childNames(s["A"]), (std::vector<std::string>{"A1", "AB", "A1"}));
    EXPECT_EQ(childNames(document->rootSecret()), (std::vector<std::string>{"A", "B", "E", "E"}));
    const std::vector<Secret::Ptr> selected = document->selectedSecrets();
    ASSERT_EQ(selected.size(), 2u);
    // The selection must move from the originals to the copies, which the names cannot show
    // because they are equal.
    EXPECT_NE(selected[0], s["A1"]);
    EXPECT_NE(selected[1], s["E"]);
    EXPECT_FALSE(nameIsOpen(document, document->selectedSecrets().front()));
}

TEST_F(EditFixture, DuplicateCarriesTheTextBeingTyped)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    s["E"]->setRTFDData(rtfdOf(QStringLiteral("stored")));
    select({"E"});
    // The cursor starts in front of the loaded text, and without this step the typed words would
    // come out before "stored".
    text()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" and typed"));

    document->editing().duplicate(nullptr);
    const Secret::Ptr copy = document->rootSecret()->childrenEnumerator().back();
    ASSERT_NE(copy, s["E"]);
    EXPECT_EQ(plainTextOf(*copy), "stored and typed");
    // The typed text is stored in the original before it is copied, so both have it although the
    // original was never left.
    EXPECT_EQ(plainTextOf(*s["E"]), "stored and typed");
}

TEST_F(EditFixture, PrintingTakesTheTextBeingTyped)
{
    makeEditableDocument();
    QTemporaryDir dir;
    std::unique_ptr<QPdfWriter> writer;
    // The writer is made only when printing asks for a device, so a writer that is not null shows
    // that printing got that far. The test owns it and hands out a bare pointer; the folder is
    // declared first so that it outlives the writer.
    DocumentPrinting::setPrintDeviceForTesting([&] {
        writer = std::make_unique<QPdfWriter>(dir.filePath(QStringLiteral("out.pdf")));
        return writer.get();
    });
    select({"E"});
    type(QStringLiteral("typed just now"));
    item(Command::PrintDocument)->trigger();
    EXPECT_NE(writer, nullptr);
    // The entry is still selected, so printing itself must have moved the text from the view into
    // the secret.
    EXPECT_EQ(plainTextOf(*s["E"]), "typed just now");
}

// --- the entry text and the view

TEST_F(EditFixture, AnEntryLeftUnchangedKeepsItsBytesAnEditedOneIsStoredAsRTFD)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    // Parts the rich-text layer does not keep (an unknown destination, a font table entry nobody
    // uses) would be lost by writing the text back.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2580\n"
                           "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fnil Unused;}\n"
                           "{\\*\\someextension kept as it was}\n"
                           "\\f0\\fs24 \\cf0 Hello world}";
    s["A1"]->setRTFData(rtf);
    const QByteArray rtfd = rtfdOf(QStringLiteral("RTFD note"));
    s["E"]->setRTFDData(rtfd);
    document->updateChangeCount(ChangeKind::Cleared);

    // Moving on to B1 is the moment at which the text shown could be written back. Each entry is
    // therefore both shown and left before its bytes are compared.
    for (const char *name : {"A1", "E"}) {
        select({name});
        EXPECT_FALSE(text()->isReadOnly());
        select({"B1"});
    }
    EXPECT_EQ(s["A1"]->RTFData(), rtf);
    // The form stays as well: an RTF note that was merely looked at must not turn into RTFD.
    EXPECT_FALSE(s["A1"]->isRTFD());
    EXPECT_EQ(s["E"]->RTFData(), rtfd);
    EXPECT_FALSE(document->isDocumentEdited()) << "showing a note is no edit";

    select({"A1"});
    EXPECT_EQ(text()->toPlainText(), "Hello world");
    text()->moveCursor(QTextCursor::End);
    type(QStringLiteral("!"));
    EXPECT_TRUE(document->isDocumentEdited());
    select({"B1"});
    EXPECT_TRUE(s["A1"]->isRTFD());
    EXPECT_EQ(plainTextOf(*s["A1"]), "Hello world!");
    // "Hello world" has 11 characters and the typed one makes 12, so the cursor is stored at 12
    // with a length of 0.
    EXPECT_EQ(s["A1"]->getSelection(), (SecretSelection{12, 0}));
}

TEST_F(EditFixture, TheStoredSelectionComesBackClampedToTheText)
{
    makeEditableDocument();
    s["E"]->setRTFDData(rtfdOf(QStringLiteral("0123456789")));
    // The stored selection is a start and a length: 3 and 4 cover the characters "3456".
    s["E"]->setSelection({3, 4});
    select({"E"});
    EXPECT_EQ(text()->textCursor().selectionStart(), 3);
    EXPECT_EQ(text()->textCursor().selectedText(), "3456");

    // E is left before its selection is changed. Leaving an entry can store the view's own
    // selection, which would replace the value set here.
    select({"B1"});
    // 8 + 50 reaches far beyond the ten characters, so the selection is cut at 10 and "89"
    // remains.
    s["E"]->setSelection({8, 50});
    select({"E"});
    EXPECT_EQ(text()->textCursor().selectedText(), "89");
    select({"B1"});
    // Here the start itself is beyond the end. The cursor goes to the last position, 10, and
    // nothing is selected.
    s["E"]->setSelection({70, 5});
    select({"E"});
    EXPECT_EQ(text()->textCursor().position(), 10);
}

TEST_F(EditFixture, UnreadableDataIsShownEmptyReadOnlyWithANoteAndNeverOverwritten)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    // The same bytes are stored once as RTFD and once as RTF, so that both readers have to report
    // the failure.
    const QByteArray garbage = "this is neither RTF nor RTFD";
    s["E"]->setRTFDData(garbage);
    s["A1"]->setRTFData(garbage);

    for (const char *name : {"E", "A1"}) {
        select({name});
        EXPECT_TRUE(document->isShownEntryUnreadable()) << name;
        EXPECT_TRUE(text()->toPlainText().isEmpty());
        EXPECT_TRUE(text()->isReadOnly());
        EXPECT_FALSE(text()->placeholderText().isEmpty());
        type(QStringLiteral("typed"));
        // Read-only stops the user's keys but not a call like this one, so the view now holds
        // text. storeTextView() must therefore refuse by itself to write over data it could not
        // read.
        text()->insertPlainText(QStringLiteral("inserted"));
        document->storeTextView();
        select({"B1"});
        // The unreadable state and its note belong to the entry shown and have to end with the
        // next one, or a good note would stay locked as well.
        EXPECT_FALSE(document->isShownEntryUnreadable());
        EXPECT_TRUE(text()->placeholderText().isEmpty());
    }
    EXPECT_EQ(s["E"]->RTFData(), garbage);
    // The form flag must survive as well as the bytes, because it decides which reader is tried
    // the next time.
    EXPECT_TRUE(s["E"]->isRTFD());
    EXPECT_EQ(s["A1"]->RTFData(), garbage);
    EXPECT_FALSE(s["A1"]->isRTFD());
}

namespace
{

// RTF of numbered words up to about the given size, in one paragraph or in lines of ten words.
QByteArray wordsRtf(qsizetype bytes, bool lines)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 ";
    // Stops at the first word that reaches the size, so the result is a few bytes longer than
    // asked. The numbers make every part of the text different, which lets the test tell the
    // beginning from any other part. With lines, every tenth word (n = 9, 19, 29) ends in a
    // backslash and a newline, a paragraph break in RTF.
    for (int n = 0; rtf.size() < bytes; ++n)
        rtf += "word" + QByteArray::number(n) + (lines && n % 10 == 9 ? "\\\n" : " ");
    return rtf + "}";
}

QByteArray asRtfd(const QByteArray &rtf)
{
    // Puts the RTF unchanged into a folder wrapper as its TXT.rtf, the main text of an RTFD.
    // Nothing is laid out or written anew, so the text is exactly that of the RTF.
    platform::text::FileWrapper text{QStringLiteral("TXT.rtf"), false, rtf, {}};
    return platform::text::writeSerializedFileWrapper({QString(), true, {}, {text}});
}

} // namespace

// A note too large to lay out at once shows its beginning, read-only, behind a notice; what it stores
// never changes unless the user asks for the whole and edits it. Up to a bound the whole is one
// press away.
TEST_F(EditFixture, LargeNotesShowTheirBeginningReadOnlyAndStayAsStored)
{
    const struct {
        const char *name;
        qsizetype bytes;
        bool lines, rtfd;
        // Only a previewed note can have the offer to show the whole. The last row is previewed
        // without it, being too large for that as well.
        bool previewed, wholeOnRequest;
    } rows[] = {
        {"just below the bound, one paragraph", QuillMarigoldTextView::largestShownNoteBytes - 100, false,
         false, false, false},
        {"above the bound, one paragraph", QuillMarigoldTextView::largestShownNoteBytes + 100, false, false,
         true, true},
        {"above the bound, lines, RTFD", 2 * QuillMarigoldTextView::largestShownNoteBytes, true, true, true,
         true},
        {"beyond what is shown whole on request", QuillMarigoldTextView::largestNoteShownOnRequestBytes + 100,
         true, false, true, false},
    };
    QuillMarigoldDocument *document = makeEditableDocument();
    auto *view = qobject_cast<QuillMarigoldTextView *>(text());
    ASSERT_NE(view, nullptr);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray rtf = wordsRtf(row.bytes, row.lines);
        const QByteArray stored = row.rtfd ? asRtfd(rtf) : rtf;
        row.rtfd ? s["E"]->setRTFDData(stored) : s["E"]->setRTFData(stored);
        // A selection that differs from the view's starting position, so that any storing from the
        // preview would be noticed.
        s["E"]->setSelection({5, 3});
        // The expected text is taken from the stored data without the view, which makes it
        // independent of what the preview cuts off.
        const std::optional<QString> whole = platform::text::plainTextOfData(stored, row.rtfd);
        ASSERT_TRUE(whole.has_value());

        select({"E"});
        EXPECT_EQ(document->isShownEntryPreviewed(), row.previewed);
        EXPECT_EQ(text()->isReadOnly(), row.previewed);
        EXPECT_EQ(view->noticeMessage().isEmpty(), !row.previewed);
        // The notice and its button are separate: a note beyond the upper bound still says that it
        // is cut, but offers nothing to press.
        EXPECT_EQ(view->noticeButton() != nullptr, row.wholeOnRequest);
        const QString shown = text()->toPlainText();
        if (!row.previewed) {
            EXPECT_EQ(shown, *whole);
            select({"B1"});
            continue;
        }
        EXPECT_TRUE(whole->startsWith(shown)) << "the preview is the note's beginning";
        // An empty text would also count as the note's beginning, so a minimum length is required.
        EXPECT_GT(shown.size(), 1000);
        // A bound in bytes can be compared with a number of characters here because the words are
        // plain ASCII, and the RTF takes at least one byte for each character.
        EXPECT_LE(shown.size(), QuillMarigoldTextView::previewBytes);
        // Both ways of changing the text are tried, the user's keys and a direct call that
        // read-only does not stop. Storing the cut text would lose the rest of the note.
        type(QStringLiteral("typed"));
        text()->insertPlainText(QStringLiteral("inserted"));
        text()->textCursor().select(QTextCursor::Document);
        select({"B1"});
        EXPECT_FALSE(document->isShownEntryPreviewed());
        EXPECT_TRUE(view->noticeMessage().isEmpty());
        EXPECT_EQ(s["E"]->RTFData(), stored) << "the note is kept byte for byte";
        EXPECT_EQ(s["E"]->isRTFD(), row.rtfd);
        // The positions in a preview say nothing about the whole note, so the selection stored
        // earlier has to stay too.
        EXPECT_EQ(s["E"]->getSelection(), (SecretSelection{5, 3}));
        if (!row.wholeOnRequest)
            continue;

        select({"E"});
        // Asking for the whole makes the entry an ordinary one: editable, without a notice and
        // with its stored selection.
        view->noticeButton()->click();
        EXPECT_FALSE(document->isShownEntryPreviewed());
        EXPECT_FALSE(text()->isReadOnly());
        EXPECT_TRUE(view->noticeMessage().isEmpty());
        EXPECT_EQ(text()->toPlainText(), *whole);
        EXPECT_EQ(text()->textCursor().selectionStart(), 5) << "the stored selection, as for any note";
        select({"B1"});
        select({"E"});
        EXPECT_TRUE(document->isShownEntryPreviewed()) << "the whole is shown only when asked for again";
        select({"B1"});
        // Even when shown whole, the note was not edited and so was not written back.
        EXPECT_EQ(s["E"]->RTFData(), stored);
    }
}

TEST_F(EditFixture, AnEntryWithoutDataStartsInTheDefaultFontInBlackAndStaysEmptyUntilTyped)
{
    makeEditableDocument();
    oxel::prefsSetDouble(23.0, oxel::settingKey(oxel::keys::DefaultFontSize), true);
    // Leaves a colour behind in the view. The next empty entry has to begin with the default
    // format and not with what the view used last.
    text()->setTextColor(Qt::red);
    select({"B1"});
    select({"E"});
    EXPECT_TRUE(s["E"]->RTFData().isEmpty()) << "showing and leaving stores nothing";
    select({"E"});
    type(QStringLiteral("abc"));

    QTextCursor cursor(text()->document());
    // charFormat() describes the character before the cursor, here the "b" in the middle of the
    // typed text.
    cursor.setPosition(2);
    const QTextCharFormat format = cursor.charFormat();
    EXPECT_EQ(format.font().pointSizeF(), 23.0);
    EXPECT_EQ(format.font().family(), oxel::defaultTextFont().family());
    EXPECT_EQ(format.foreground().color(), QColor(Qt::black));
    select({"B1"});
    // The first typing creates the data, and it is stored as RTFD from the start.
    EXPECT_TRUE(s["E"]->isRTFD());
    EXPECT_EQ(plainTextOf(*s["E"]), "abc");
}

TEST_F(EditFixture, TheTextsUndoNeverCrossesEntriesAndIsGoneWhileLocked)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    s["A1"]->setRTFDData(rtfdOf(QStringLiteral("first")));
    s["E"]->setRTFDData(rtfdOf(QStringLiteral("second")));
    select({"A1"});
    EXPECT_FALSE(text()->document()->isUndoAvailable()) << "loading the text is no step to undo";
    type(QStringLiteral("x"));
    EXPECT_TRUE(text()->document()->isUndoAvailable());
    EXPECT_TRUE(item(Command::Undo)->validate());

    // Changing the entry has to drop the text's undo steps. If the "x" typed in A1 could be undone
    // here, it would change the text of E.
    select({"E"});
    text()->setFocus();
    EXPECT_FALSE(text()->document()->isUndoAvailable());
    EXPECT_FALSE(item(Command::Undo)->validate());
    // Called on the view directly, past the disabled menu item, to show that there is really no
    // step left.
    text()->undo();
    EXPECT_EQ(text()->toPlainText(), "second");

    type(QStringLiteral("y"));
    // Locking has to store the text before it empties the view. The "y" went in at the start,
    // hence "ysecond".
    document->setLocked(true);
    EXPECT_TRUE(text()->toPlainText().isEmpty());
    EXPECT_FALSE(text()->document()->isUndoAvailable());
    EXPECT_EQ(plainTextOf(*s["E"]), "ysecond") << "the text typed is stored on the way";
    // The tree's undo waits for the unlock.
    document->setLocked(false);
    select({"B1"});
    // Leaves a step on the tree's undo stack, so that the disabled Undo below is the work of the
    // lock and not of an empty stack.
    document->editing().doDelete({s["B1"]});
    document->setLocked(true);
    EXPECT_FALSE(item(Command::Undo)->validate());
    EXPECT_FALSE(item(Command::Redo)->validate());
}

TEST_F(EditFixture, UndoInTheTextUndoesTypingAndTheTreesUndoStaysApart)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    select({"B1"});
    // Puts a step on the tree's stack first, so there are two candidates when Undo is chosen while
    // the text has the focus.
    item(Command::Delete)->trigger();
    select({"E"});
    type(QStringLiteral("abc"));
    ASSERT_TRUE(item(Command::Undo)->validate());
    // The title shows whose undo is offered: the tree's would read "&Undo Delete".
    EXPECT_EQ(item(Command::Undo)->text(), "&Undo");
    // The three letters typed in one go form a single step, so one undo empties the text.
    item(Command::Undo)->trigger();
    EXPECT_TRUE(text()->toPlainText().isEmpty());
    EXPECT_EQ(s["B1"]->parent(), nullptr) << "the text's undo leaves the tree alone";
    EXPECT_EQ(document->undoStack()->count(), 1);

    // Moving the focus is all it takes to hand the same menu item back to the tree, whose step has
    // waited untouched.
    document->outlineView()->setFocus();
    ASSERT_TRUE(item(Command::Undo)->validate());
    item(Command::Undo)->trigger();
    EXPECT_EQ(s["B1"]->parent(), s["B"]);
}

TEST_F(EditFixture, ChangedPreferencesStoreAndShowTheEntryAgainAndMarkTheMetaInformation)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    select({"E"});
    type(QStringLiteral("note"));
    // Reset after the typing, so that the flag found below is set by the notification.
    document->setMetaInformationChanged(false);
    platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
    EXPECT_TRUE(document->hasMetaInformationChanged());
    // The typed text must be stored before the entry is shown again, as reloading from the old
    // data would lose it.
    EXPECT_EQ(plainTextOf(*s["E"]), "note");
    EXPECT_EQ(text()->toPlainText(), "note");
    EXPECT_EQ(document->lastSelectedSecret(), s["E"]);
}

// --- look-up by name

struct FindCase {
    const char *text;
    bool folders;
    const char *found; // null: nothing
};

void PrintTo(const FindCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"' << (c.folders ? " with folders" : " entries only");
}

using EditFindByName = EditCases<FindCase>;

TEST_P(EditFindByName, FirstMatchInTreeOrderIgnoringCase)
{
    const FindCase &c = GetParam();
    QuillMarigoldDocument *document = makeEditableDocument();
    // Changes the name but not the key: s["E"] still finds the entry, while the search sees only
    // the new name.
    s["E"]->setName(QStringLiteral("mail to the bank"));
    const Secret::Ptr found = document->editing().findSecretByName(QString::fromUtf8(c.text), c.folders);
    EXPECT_EQ(namesOf({found}), std::vector<std::string>{c.found ? c.found : "(none)"});
}

// The tree is searched in the order A, A1, AB, AB1, B, B1, E, and the text may stand anywhere in a
// name. "B1" therefore finds AB1 before the entry that is called exactly B1. "B" passes over the
// folder AB when only entries count, and an empty text finds nothing although every name would
// contain it.
INSTANTIATE_TEST_SUITE_P(Names, EditFindByName,
                         ::testing::Values(FindCase{"B", false, "AB1"}, FindCase{"b1", false, "AB1"},
                                           FindCase{"B1", false, "AB1"}, FindCase{"AB", true, "AB"},
                                           FindCase{"BANK", false, "mail to the bank"},
                                           FindCase{"A", false, "A1"}, FindCase{"", false, nullptr},
                                           FindCase{"", true, nullptr}, FindCase{"zzz", true, nullptr}),
                         qmtest::PrintedName());

TEST_F(EditFixture, FindingTheShownEntryStoresWhatTheUserSees)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    select({"E"});
    type(QStringLiteral("typed"));
    // The search looks at names alone, yet it stores the text in the view first, so whoever uses
    // the entry found gets its current note.
    EXPECT_EQ(document->editing().findSecretByName(QStringLiteral("e"), false), s["E"]);
    EXPECT_EQ(plainTextOf(*s["E"]), "typed");
}

// --- date and time entries

struct DateCase {
    Command command;
    // Expected both as the name of the new entry and as the text typed into it.
    const char *name;
};

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << qmtest::nameOf(c.command);
}

class EditDateEntries : public EditCases<DateCase>
{
  protected:
    void SetUp() override
    {
        EditCases::SetUp();
        // The default locale decides how short dates and times look. It is fixed here so that the
        // expected strings hold on a computer set to another language, and it is shared by the
        // whole process, so TearDown() has to put it back.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        EditCases::TearDown();
    }
};

TEST_P(EditDateEntries, NamedInTheLocalesShortFormOrTypedIntoTheText)
{
    const DateCase &c = GetParam();
    QuillMarigoldDocument *document = makeEditableDocument();
    // A fixed clock gives the same result on every run. The 30 seconds do not appear in the short
    // form, which makes 15:07:30 into "15:07".
    document->editing().setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(15, 7, 30)); });
    select({"AB1"});

    item(c.command)->trigger();
    const Secret::Ptr made = s["AB"]->childrenEnumerator().back();
    EXPECT_EQ(made->name(), QString::fromUtf8(c.name));
    EXPECT_FALSE(made->isFolder());
    EXPECT_FALSE(made->wasJustCreated());
    EXPECT_EQ(document->selectedSecret(), made);
    // Creating the entry moves the focus into its text. The second use of the command depends on
    // this to take the other road.
    EXPECT_EQ(document->window()->focusWidget(), text());

    // With the focus in the text, the same command types into the text.
    item(c.command)->trigger();
    // Still AB1 and the entry made before: the second time nothing was added to the folder.
    EXPECT_EQ(s["AB"]->childCount(false), 2);
    EXPECT_EQ(text()->toPlainText(), QString::fromUtf8(c.name));
}

INSTANTIATE_TEST_SUITE_P(Commands, EditDateEntries,
                         ::testing::Values(DateCase{Command::PasteCurrentDate, "24.12.26"},
                                           DateCase{Command::PasteCurrentTime, "15:07"},
                                           DateCase{Command::PasteCurrentDateAndTime, "24.12.26 15:07"}),
                         qmtest::PrintedName());

TEST_F(EditFixture, ShortcutsReachTheTreeFromTheOutlineAndTheTextFromTheTextView)
{
    QuillMarigoldDocument *document = makeEditableDocument();
    QWidget *window = document->window();
    window->activateWindow();
    // Shortcuts are delivered only in the active window, and activation is up to the window system
    // and takes a moment, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    s["E"]->setRTFDData(rtfdOf(QStringLiteral("abc")));
    select({"E"});
    document->outlineView()->setFocus();

    QTest::keyClick(document->outlineView(), Qt::Key_Delete);
    EXPECT_EQ(s["E"]->parent(), nullptr) << "Delete in the outline deletes the entry";
    QTest::keyClick(document->outlineView(), Qt::Key_Z, Qt::ControlModifier);
    // Stops here on failure, because the steps that follow select E and need it back in the tree.
    ASSERT_EQ(s["E"]->parent(), document->rootSecret()) << "Ctrl+Z in the outline undoes the delete";

    select({"E"});
    text()->setFocus();
    text()->moveCursor(QTextCursor::Start);
    // The same key as before, sent to the other view. The menu's Delete has this key as its
    // shortcut, so the text must get to handle it before the shortcut does.
    QTest::keyClick(text(), Qt::Key_Delete);
    EXPECT_EQ(text()->toPlainText(), "bc") << "Delete in the text deletes a character";
    EXPECT_EQ(s["E"]->parent(), document->rootSecret());
    QTest::keyClick(text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text()->toPlainText(), "abc") << "Ctrl+Z in the text undoes the typing";

    // A folder's text cannot be edited: Delete there deletes the folder.
    select({"B"});
    text()->setFocus();
    QTest::keyClick(text(), Qt::Key_Delete);
    EXPECT_EQ(s["B"]->parent(), nullptr);

    document->outlineView()->setFocus();
    QTest::keyClick(document->outlineView(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(document->rootSecret()->childrenEnumerator().back()->name(), "Untitled");

    // The application keeps the modifiers of the last key event: Ctrl must not stay "held" for
    // the clicks and selections of later tests.
    QTest::keyClick(document->outlineView(), Qt::Key_Escape);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

// --- the Format menu

// Bold, Italic and Underline act on the selection, or on what typing makes next, and carry a check
// mark where the text has the trait; like Paste as Plain Text they need the entry text at work.
TEST_F(EditFixture, FormatTraitsActOnTheSelectionOrTheTypingAttributes)
{
    using Trait = QuillMarigoldTextView::Trait;
    const struct {
        Command command;
        Trait trait;
        // Reads the trait from a character's format. Bold counts from DemiBold up, because fonts
        // differ in the weight they call bold.
        bool (*of)(const QTextCharFormat &);
    } rows[] = {
        {Command::Bold, Trait::Bold,
         [](const QTextCharFormat &f) { return f.fontWeight() >= QFont::DemiBold; }},
        {Command::Italic, Trait::Italic, [](const QTextCharFormat &f) { return f.fontItalic(); }},
        {Command::Underline, Trait::Underline, [](const QTextCharFormat &f) { return f.fontUnderline(); }},
    };
    makeEditableDocument();
    for (const auto &row : rows) {
        SCOPED_TRACE(qmtest::nameOf(row.command));
        s["A1"]->setRTFDData(rtfdOf(QStringLiteral("hello world")));
        // Goes to another entry and back so that the new data is loaded into the view. In the
        // second and third round A1 is still the entry shown and would otherwise keep the old
        // text.
        select({"E"});
        select({"A1"});
        ValidatedAction *command = item(row.command);
        ASSERT_NE(command, nullptr);
        m_document->outlineView()->setFocus();
        EXPECT_FALSE(command->validate()) << "the outline has no text traits";

        text()->setFocus();
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(0);
        // Selects the first five characters, "hello". Position 3 below lies inside it and position
        // 8 in "world".
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        text()->setTextCursor(cursor);
        ASSERT_TRUE(command->validate());
        EXPECT_FALSE(command->isChecked());
        command->trigger();
        const auto formatAt = [&](int position) {
            QTextCursor at(text()->document());
            at.setPosition(position);
            return at.charFormat(); // of the character before position
        };
        EXPECT_TRUE(row.of(formatAt(3))) << "the selection took the trait";
        EXPECT_FALSE(row.of(formatAt(8))) << "the rest did not";
        // The check mark is set by validate(), so the command is validated again before the mark
        // is read.
        EXPECT_TRUE(command->validate());
        EXPECT_TRUE(command->isChecked());
        command->trigger();
        EXPECT_FALSE(row.of(formatAt(3))) << "a second time takes it off";

        // No selection: the next characters typed have it.
        cursor.setPosition(11);
        text()->setTextCursor(cursor);
        command->trigger();
        QTest::keyClicks(text(), QStringLiteral("!"));
        EXPECT_TRUE(row.of(formatAt(12)));
        EXPECT_FALSE(row.of(formatAt(11)));
        EXPECT_TRUE(m_document->isDocumentEdited());
        select({"E"});
        EXPECT_EQ(plainTextOf(*s["A1"]), "hello world!") << "stored on the way";
        select({"A1"});

        m_document->setLocked(true);
        EXPECT_FALSE(command->validate());
        // Unlocked again for the next round, which works on the same document.
        m_document->setLocked(false);
    }
}

TEST_F(EditFixture, FormatMenuReachesTheChoosersPasteAsPlainTextAndSpelling)
{
    makeEditableDocument();
    s["A1"]->setRTFDData(rtfdOf(QStringLiteral("text")));
    select({"A1"});
    text()->setFocus();

    // The clipboard is shared with everything else that runs, so it is emptied first to make sure
    // that there is nothing to paste.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(item(Command::PasteAsPlainText)->validate()) << "nothing to paste";
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    ASSERT_TRUE(item(Command::PasteAsPlainText)->validate());
    text()->moveCursor(QTextCursor::End);
    item(Command::PasteAsPlainText)->trigger();
    EXPECT_EQ(text()->toPlainText(), "textplain");

    for (Command command : {Command::OrderFrontFontPanel, Command::OrderFrontColorPanel}) {
        SCOPED_TRACE(qmtest::nameOf(command));
        ASSERT_TRUE(item(command)->validate());
        item(command)->trigger();
        const char *panel = command == Command::OrderFrontFontPanel ? "fontPanel" : "colorPanel";
        // The choosers are looked up by object name among the window's children, after trigger()
        // has returned: opening one must not block the program until it is closed.
        EXPECT_NE(m_document->window()->findChild<QWidget *>(QLatin1String(panel)), nullptr);
        m_document->setLocked(true);
        EXPECT_FALSE(item(command)->validate());
        m_document->setLocked(false);
    }

    ValidatedAction *spelling = item(Command::ToggleContinuousSpellChecking);
    const bool before = m_document->textView()->isContinuousSpellCheckingEnabled();
    ASSERT_TRUE(spelling->validate());
    // The mark is compared with the state found at the start, as the test does not assume that
    // checking is switched on or off by default.
    EXPECT_EQ(spelling->isChecked(), before);
    spelling->trigger();
    EXPECT_EQ(m_document->textView()->isContinuousSpellCheckingEnabled(), !before);
    EXPECT_TRUE(spelling->validate());
    EXPECT_EQ(spelling->isChecked(), !before);
    // Switches it once more, so the setting ends as it was found.
    spelling->trigger();
    EXPECT_EQ(m_document->textView()->isContinuousSpellCheckingEnabled(), before);
}

// The program's default font is a family with its faces: the font chooser offers bold for it.
TEST(DefaultFont, HasABoldFaceToChoose)
{
    const QFont font = oxel::defaultTextFont();
    EXPECT_TRUE(QFontDatabase::hasFamily(font.family())) << font.family().toStdString();
    // With a single face the font chooser would have no bold to offer. The message lists the faces
    // found, because the result depends on the fonts installed.
    EXPECT_TRUE(QFontDatabase::styles(font.family()).size() > 1)
        << font.family().toStdString() << " offers only "
        << QFontDatabase::styles(font.family()).join(", ").toStdString();
}
