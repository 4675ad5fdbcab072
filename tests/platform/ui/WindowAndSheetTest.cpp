// Sheets end with their return codes and the window knows its sheet; alerts answer their buttons'
// codes; the window sees window-system events by kind; menu commands validate on open and on shortcut.
#include "UiTestSupport.h"

#include "platform/ui/Alert.h"
#include "platform/ui/MenuValidation.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace platform::ui;

TEST(Sheet, EndsWithItsCodeAndDetachesBeforeTheHandlerRuns)
{
    Window window;
    window.show();
    QDialog sheet;
    QDialog second;
    std::vector<int> codes;
    // Starts as false so that a handler that never runs fails the check at the end, as does one
    // that still finds the sheet attached.
    bool detachedInHandler = false;
    int endedSignals = 0;
    QObject::connect(&window, &Window::didEndSheet, [&] { ++endedSignals; });

    ASSERT_TRUE(window.beginSheet(&sheet, [&](int code) {
        codes.push_back(code);
        detachedInHandler = window.attachedSheet() == nullptr;
        // Only the first handler checks this: by the second round the count is already 1.
        EXPECT_EQ(endedSignals, 0) << "the handler runs before the end-of-sheet signal";
    }));
    EXPECT_EQ(window.attachedSheet(), &sheet);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_FALSE(window.beginSheet(&second)) << "one sheet at a time";

    // The first round ends the sheet begun above, and the later two begin the same dialog again,
    // so a sheet that has ended can be reused. Each of the three ends must give its code once and
    // one didEndSheet.
    for (const int code : {0, 1, -1}) {
        if (code != 0) {
            ASSERT_TRUE(window.beginSheet(&sheet, [&](int c) { codes.push_back(c); }));
        }
        Window::endSheet(&sheet, code);
        EXPECT_EQ(window.attachedSheet(), nullptr);
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 1, -1}));
    EXPECT_TRUE(detachedInHandler);
    EXPECT_EQ(endedSignals, 3);
}

// Whatever takes a window away, its sheet ends once, with code 0 ("cancelled, keep the data"), and
// the window tells that the sheet ended: a close check waiting on it is never left hanging.
TEST(Sheet, EndsOnceWithCodeZeroWhenItsWindowGoes)
{
    const struct {
        const char *name;
        void (*takeAway)(Window *);
    } rows[] = {
        {"closed without asking", [](Window *w) { w->closeWithoutAsking(); }},
        {"deleted", [](Window *w) { delete w; }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The pointer turns null when the window is deleted, so the lines after takeAway can tell
        // whether the window went or is still there to be deleted.
        QPointer<Window> window = new Window;
        window->show();
        // A child of the window, so deleting the window deletes the sheet too; the code must still
        // reach the handler.
        auto *sheet = new QDialog(window);
        std::vector<int> codes;
        int endedSignals = 0;
        QObject::connect(window, &Window::didEndSheet, [&] { ++endedSignals; });
        ASSERT_TRUE(window->beginSheet(sheet, [&](int code) { codes.push_back(code); }));
        row.takeAway(window);
        EXPECT_EQ(codes, std::vector<int>{0});
        EXPECT_EQ(endedSignals, 1);
        if (window) {
            EXPECT_EQ(window->attachedSheet(), nullptr);
            delete window;
        }
        EXPECT_EQ(codes.size(), 1u) << "deleting the window afterwards ends nothing again";
    }
}

// A quit from a signal or the session closes a clean document's window while an edited one's
// question runs application-modally: the question stays up and its answer comes back.
TEST(Alert, RunModalOutlivesTheWindowThatWasActiveWhenItBegan)
{
    auto *window = new Window;
    window->show();
    QApplication::setActiveWindow(window);
    Alert alert;
    alert.messageText = QStringLiteral("Save?");
    alert.addButton(QStringLiteral("Save"));
    alert.addButton(QStringLiteral("Cancel"));
    // The timer cannot fire before runModal() spins its event loop, so the window goes while the
    // question is up. If the alert went with it, no visible alert would be found and nothing would
    // press Cancel.
    QTimer::singleShot(0, [window] {
        delete window;
        // The second timer lets this callback return before the click. With the button as its
        // context object, the click is dropped should the button be deleted first.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("alert") && top->isVisible())
                if (auto *button = top->findChild<QPushButton *>(QStringLiteral("button1")))
                    QTimer::singleShot(0, button, &QPushButton::click);
    });
    EXPECT_EQ(alert.runModal(), Alert::FirstButtonReturn + 1);
}

TEST(Alert, ButtonsAnswerTheirCodesAndEscapeOnlyTheChosenOne)
{
    Alert alert;
    alert.messageText = QStringLiteral("Message");
    alert.addButton(QStringLiteral("First"));
    alert.addButton(QStringLiteral("Second"));
    alert.addButton(QStringLiteral("Custom"), -1);
    // Codes run on from 1000 in the order of adding, unless addButton() was given one, as with -1
    // here.
    EXPECT_EQ(alert.returnCode(0), 1000);
    EXPECT_EQ(alert.returnCode(1), 1001);
    EXPECT_EQ(alert.returnCode(2), -1);

    Window window;
    window.show();
    struct Row {
        const char *press; // a button's object name, or "escape"
        // An index into the buttons; -1 leaves Escape without a button, and the sheet then has to
        // stay up.
        int escapeButton;
        int expected; // -99: still attached
    };
    const Row rows[] = {{"button0", -1, 1000},
                        {"button1", -1, 1001},
                        {"button2", -1, -1},
                        {"escape", -1, -99},
                        {"escape", 1, 1001}};
    for (const Row &row : rows) {
        alert.setEscapeButton(row.escapeButton);
        int answered = -99;
        ASSERT_TRUE(alert.beginSheet(&window, [&](int code) { answered = code; }));
        QDialog *dialog = window.attachedSheet();
        ASSERT_NE(dialog, nullptr);
        if (QByteArray(row.press) == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->findChild<QPushButton *>(QString::fromLatin1(row.press))->click();
        EXPECT_EQ(answered, row.expected) << row.press << " escape=" << row.escapeButton;
        // The escape row without a button leaves its sheet attached, and the next beginSheet()
        // would then be refused. Ending it runs the handler, which still finds answered alive in
        // this round.
        if (window.attachedSheet())
            Window::endSheet(window.attachedSheet(), 0);
    }
}

TEST(Alert, DefaultButtonIsTheChosenOneAndRunModalUsesTheAnswerer)
{
    Alert alert;
    alert.addButton(QStringLiteral("Delete"));
    alert.addButton(QStringLiteral("Other"));
    // addButton() returns the button's index, 2 here, which matches the object name button2 and
    // the code 1000 + 2 that runModal() gives at the end.
    const int keep = alert.addButton(QStringLiteral("Keep"));
    alert.setDefaultButton(keep);
    std::unique_ptr<QDialog> dialog(alert.makeDialog(nullptr));
    auto *keepButton = dialog->findChild<QPushButton *>(QStringLiteral("button2"));
    ASSERT_NE(keepButton, nullptr);
    EXPECT_TRUE(keepButton->isDefault());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("button0"))->isDefault());

    // Nobody presses a button here; the answerer supplies the result of runModal(). It is a static
    // hook, so it is cleared below for the tests that follow.
    Alert::setAnswererForTesting([](const Alert &a) { return a.returnCode(a.defaultButton()); });
    EXPECT_EQ(alert.runModal(), 1002);
    Alert::setAnswererForTesting({});
}

TEST(WindowEvents, KindsOfEvents)
{
    struct Row {
        QEvent *event;
        std::optional<EventKind> kind;
    };
    const QPointF at(5, 5);
    // A modifier key counts as ModifiersChanged on press and on release, not as KeyDown or KeyUp.
    // For a move the buttons held decide, not the button argument, which is NoButton in both rows:
    // none held is MouseMoved, left held is MouseDragged.
    Row rows[] = {
        {new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier), EventKind::KeyDown},
        {new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier), EventKind::KeyUp},
        {new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier), EventKind::ModifiersChanged},
        {new QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier), EventKind::ModifiersChanged},
        {new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {}),
         EventKind::MouseDown},
        {new QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, {}), EventKind::MouseMoved},
        {new QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {}),
         EventKind::MouseDragged},
        {new QEvent(QEvent::Leave), EventKind::MouseExited},
        {new QEvent(QEvent::WindowActivate), EventKind::WindowSystem},
        {new QEvent(QEvent::UpdateRequest), std::nullopt},
        {new QEvent(QEvent::Timer), std::nullopt},
    };
    for (Row &row : rows) {
        EXPECT_EQ(Window::kindOf(row.event), row.kind) << row.event->type();
        delete row.event;
    }
}

TEST(WindowEvents, SubclassSeesEachInputEventOnceAfterDispatch)
{
    uitest::RecordingWindow window;
    // The label fills the window, so the click below lands on a child. A plain label leaves a
    // mouse press unaccepted and Qt then offers it to the parent as well, which is how one press
    // could be counted twice.
    auto *label = new QLabel(QStringLiteral("child"), &window);
    window.setCentralWidget(label);
    window.resize(200, 100);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window, 500); // offscreen windows may never report exposure
    QCoreApplication::sendPostedEvents();
    window.seen.clear();

    // Events go to the native window, as the platform's do, so they take the whole path through
    // Qt's dispatch to the child.
    QWindow *native = window.windowHandle();
    QTest::mouseClick(native, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(native, Qt::Key_X);
    QTest::keyClick(native, Qt::Key_Shift);
    QTest::mouseMove(native, QPoint(30, 30));
    QCoreApplication::sendPostedEvents();

    auto count = [&](EventKind k) { return std::count(window.seen.begin(), window.seen.end(), k); };
    EXPECT_EQ(count(EventKind::MouseDown), 1) << "an event that reaches a child counts once";
    EXPECT_EQ(count(EventKind::MouseUp), 1);
    EXPECT_EQ(count(EventKind::KeyDown), 1);
    EXPECT_EQ(count(EventKind::KeyUp), 1);
    EXPECT_EQ(count(EventKind::ModifiersChanged), 2);
    EXPECT_GE(count(EventKind::MouseMoved), 1);
}

namespace
{
enum class MenuCommand { ToggleToolbar, Other };
// Its only value is 0, the same as MenuCommand::ToggleToolbar, so only the enumeration's type can
// tell the two apart.
enum class OtherCommand { ToggleToolbar };
} // namespace

TEST(MenuValidation, AnItemAnswersOnlyForTheCommandsOfItsOwnEnumeration)
{
    ValidatedAction action(QStringLiteral("Toolbar"));
    EXPECT_EQ(action.command<MenuCommand>(), std::nullopt) << "no command yet";
    action.setCommand(MenuCommand::ToggleToolbar);
    EXPECT_EQ(action.command<MenuCommand>(), MenuCommand::ToggleToolbar);
    EXPECT_TRUE(action.isCommand(MenuCommand::ToggleToolbar));
    EXPECT_FALSE(action.isCommand(MenuCommand::Other));
    // The same value of another enumeration is another command.
    EXPECT_EQ(action.command<OtherCommand>(), std::nullopt);
    EXPECT_FALSE(action.isCommand(OtherCommand::ToggleToolbar));
}

TEST(MenuValidation, ValidatesWhenTheMenuOpensAndAgainWhenTheShortcutFires)
{
    bool allowed = false;
    int validations = 0, performed = 0, beeps = 0;
    setBeepHandlerForTesting([&] { ++beeps; });
    QMenu menu;
    auto *action = new ValidatedAction(QStringLiteral("Toolbar"), &menu);
    action->setCommand(MenuCommand::ToggleToolbar);
    // The validator may change the item's text as well as answer whether it is allowed, so the
    // menu has the right wording when it opens.
    action->setValidator([&](ValidatedAction *a) {
        ++validations;
        a->setText(allowed ? QStringLiteral("HideToolbar") : QStringLiteral("ShowToolbar"));
        return allowed;
    });
    QObject::connect(action, &ValidatedAction::performed, [&] { ++performed; });
    menu.addAction(action);
    installMenuValidation(&menu);

    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->text(), QStringLiteral("ShowToolbar"));
    // A disabled QAction ignores trigger(), so an item left disabled by the last opening would
    // keep refusing its shortcut even after it became allowed.
    Q_EMIT menu.aboutToHide();
    EXPECT_TRUE(action->isEnabled()) << "enabled again so that its shortcut reaches the validation";

    action->trigger(); // as a shortcut does
    EXPECT_EQ(performed, 0);
    EXPECT_EQ(beeps, 1);
    allowed = true;
    action->trigger();
    EXPECT_EQ(performed, 1);
    // One for the opening and one for each trigger; hiding the menu validates nothing.
    EXPECT_EQ(validations, 3);

    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->text(), QStringLiteral("HideToolbar"));
    setBeepHandlerForTesting({});
}
