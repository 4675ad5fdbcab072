// The menus over a stand-in document: every command of another room reaches the document's function
// of its name with its item as the sender, and an item whose room says no only beeps.
#include "document/DocumentMenus.h"

#include "document/QuillMarigoldTextView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "support/MenuCommands.h"
#include "support/ParamNames.h"

#include <QMenu>
#include <QToolBar>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Command = DocumentMenus::Command;

namespace
{

// An unlocked document with a password, a file, one selected secret, a text view and a toolbar,
// whose rooms all say yes. It writes down every command it is asked to run and who asked.
class StandInDocument : public platform::ui::Document, public DocumentMenus::Host
{
  public:
    StandInDocument()
    {
        m_window = new platform::ui::Window;
        m_textView = new QuillMarigoldTextView(m_window);
        m_toolbar = new QToolBar(m_window);
        m_window->setCentralWidget(m_textView);
        m_window->addToolBar(m_toolbar);
    }
    ~StandInDocument() override { delete m_window; }

    platform::ui::Window *window() const override { return m_window; }
    QuillMarigoldOutlineView *outlineView() const override { return nullptr; }
    QuillMarigoldTextView *textView() const override { return m_textView; }
    QToolBar *toolbar() const override { return m_toolbar; }
    bool isLocked() const override { return false; }
    const std::optional<QString> &password() const override { return m_password; }
    QString documentFileName() const override { return QStringLiteral("/nowhere/doc.quillmarigold"); }
    bool hasMetaInformationChanged() const override { return false; }
    qint32 numberOfSelectedSecrets() const override { return 1; }
    bool hasAttachedSheet() const override { return false; }
    bool validateUnlockedWithoutSheet() const override { return true; }
    bool textViewHasFocus() const override { return false; }
    bool canPrint() const override { return printable; }
    bool canJumpToSearchField() const override { return searchFieldShown; }
    bool textUndoApplies() const override { return undoOnText; }

    void changePassword(QObject *sender) override { ran("changePassword", sender); }
    void export_(QObject *sender) override { ran("export_", sender); }
    void import(QObject *sender) override { ran("import", sender); }
    void importTextFile(QObject *sender) override { ran("importTextFile", sender); }
    void runPageLayout(QObject *sender) override { ran("runPageLayout", sender); }
    void printDocument(QObject *sender) override { ran("printDocument", sender); }
    void lockDocument(QObject *sender) override { ran("lockDocument", sender); }
    void undo(QObject *sender) override { ran("undo", sender); }
    void redo(QObject *sender) override { ran("redo", sender); }
    void delete_(QObject *sender) override { ran("delete_", sender); }
    void newEntry(QObject *sender) override { ran("newEntry", sender); }
    void newFolder(QObject *sender) override { ran("newFolder", sender); }
    void duplicate(QObject *sender) override { ran("duplicate", sender); }
    void pasteCurrentDate(QObject *sender) override { ran("pasteCurrentDate", sender); }
    void pasteCurrentTime(QObject *sender) override { ran("pasteCurrentTime", sender); }
    void pasteCurrentDateAndTime(QObject *sender) override { ran("pasteCurrentDateAndTime", sender); }
    void findAction(QObject *sender) override { ran("findAction", sender); }
    void findNextAction(QObject *sender) override { ran("findNextAction", sender); }
    void findPreviousAction(QObject *sender) override { ran("findPreviousAction", sender); }
    void findSelectionAction(QObject *sender) override { ran("findSelectionAction", sender); }
    void jumpToSelectionAction(QObject *sender) override { ran("jumpToSelectionAction", sender); }
    void jumpToSearchFieldAction(QObject *sender) override { ran("jumpToSearchFieldAction", sender); }
    void replaceAction(QObject *sender) override { ran("replaceAction", sender); }
    void replaceAllAction(QObject *sender) override { ran("replaceAllAction", sender); }
    void toggleToolbar(QObject *sender) override { ran("toggleToolbar", sender); }
    void orderFrontFontPanel(QObject *sender) override { ran("orderFrontFontPanel", sender); }
    void orderFrontColorPanel(QObject *sender) override { ran("orderFrontColorPanel", sender); }

    struct Call {
        std::string name;
        QObject *sender;
    };
    std::vector<Call> calls;
    bool printable = true;
    bool searchFieldShown = true;
    bool undoOnText = false;

  private:
    void ran(const char *name, QObject *sender) { calls.push_back({name, sender}); }

    platform::ui::Window *m_window;
    QuillMarigoldTextView *m_textView;
    QToolBar *m_toolbar;
    std::optional<QString> m_password = QStringLiteral("pw");
};

class MenusRoom : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
        platform::ui::setBeepHandlerForTesting([this] { ++beeps; });
        // One step to undo and one to redo on the tree.
        host.undoStack()->push(new QUndoCommand(QStringLiteral("first")));
        host.undoStack()->push(new QUndoCommand(QStringLiteral("second")));
        host.undoStack()->undo();
    }
    void TearDown() override
    {
        platform::ui::setBeepHandlerForTesting({});
        platform::ui::Resources::setDirectory({});
    }

    platform::ui::ValidatedAction *item(Command command)
    {
        return menus.addMenuItem(&menu, nullptr, command);
    }

    StandInDocument host;
    DocumentMenus menus{host, host};
    QMenu menu;
    int beeps = 0;
};

struct DispatchCase {
    Command command;
    const char *call;
};

void PrintTo(const DispatchCase &c, std::ostream *os)
{
    *os << qmtest::nameOf(c.command);
}

class MenusDispatch : public MenusRoom, public ::testing::WithParamInterface<DispatchCase>
{
};

TEST_P(MenusDispatch, TheCommandReachesTheFunctionOfItsNameWithItsItem)
{
    platform::ui::ValidatedAction *action = item(GetParam().command);
    ASSERT_TRUE(action->validate());
    action->trigger();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].name, GetParam().call);
    EXPECT_EQ(host.calls[0].sender, action);
    EXPECT_EQ(beeps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MenusDispatch,
    ::testing::Values(DispatchCase{Command::ChangePassword, "changePassword"},
                      DispatchCase{Command::Export, "export_"}, DispatchCase{Command::Import, "import"},
                      DispatchCase{Command::ImportTextFile, "importTextFile"},
                      DispatchCase{Command::RunPageLayout, "runPageLayout"},
                      DispatchCase{Command::PrintDocument, "printDocument"},
                      DispatchCase{Command::LockDocument, "lockDocument"},
                      DispatchCase{Command::Undo, "undo"}, DispatchCase{Command::Redo, "redo"},
                      DispatchCase{Command::Delete, "delete_"}, DispatchCase{Command::NewEntry, "newEntry"},
                      DispatchCase{Command::NewFolder, "newFolder"},
                      DispatchCase{Command::Duplicate, "duplicate"},
                      DispatchCase{Command::PasteCurrentDate, "pasteCurrentDate"},
                      DispatchCase{Command::PasteCurrentTime, "pasteCurrentTime"},
                      DispatchCase{Command::PasteCurrentDateAndTime, "pasteCurrentDateAndTime"},
                      DispatchCase{Command::FindAction, "findAction"},
                      DispatchCase{Command::FindNextAction, "findNextAction"},
                      DispatchCase{Command::FindPreviousAction, "findPreviousAction"},
                      DispatchCase{Command::FindSelectionAction, "findSelectionAction"},
                      DispatchCase{Command::JumpToSelectionAction, "jumpToSelectionAction"},
                      DispatchCase{Command::JumpToSearchFieldAction, "jumpToSearchFieldAction"},
                      DispatchCase{Command::ReplaceAction, "replaceAction"},
                      DispatchCase{Command::ReplaceAllAction, "replaceAllAction"},
                      DispatchCase{Command::ToggleToolbar, "toggleToolbar"},
                      DispatchCase{Command::OrderFrontFontPanel, "orderFrontFontPanel"},
                      DispatchCase{Command::OrderFrontColorPanel, "orderFrontColorPanel"}),
    qmtest::PrintedName());

// The answers of the other rooms decide their commands; the rest of the state says yes.
struct RefusalCase {
    const char *name;
    std::function<void(StandInDocument &)> refuse;
    std::vector<Command> refused;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenusRefusal : public MenusRoom, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(MenusRefusal, ACommandItsRoomRefusesOnlyBeeps)
{
    GetParam().refuse(host);
    for (Command command : GetParam().refused) {
        SCOPED_TRACE(qmtest::nameOf(command));
        platform::ui::ValidatedAction *action = item(command);
        const int beepsBefore = beeps;
        EXPECT_FALSE(action->validate());
        action->trigger();
        EXPECT_EQ(beeps, beepsBefore + 1);
    }
    EXPECT_TRUE(host.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, MenusRefusal,
    ::testing::Values(RefusalCase{"nothing to print",
                                  [](StandInDocument &d) { d.printable = false; },
                                  {Command::RunPageLayout, Command::PrintDocument}},
                      RefusalCase{"quick filter not shown",
                                  [](StandInDocument &d) { d.searchFieldShown = false; },
                                  {Command::JumpToSearchFieldAction}},
                      // The tree could undo and redo, but the entry text's own history has nothing.
                      RefusalCase{"undo on the text",
                                  [](StandInDocument &d) { d.undoOnText = true; },
                                  {Command::Undo, Command::Redo}}),
    qmtest::PrintedName());

} // namespace
