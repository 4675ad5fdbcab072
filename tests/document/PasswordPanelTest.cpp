// The password sheet: its lock-delay tables, its set-up for each use, the bands it shows, its return
// codes and what it leaves behind.
#include "SheetTestSupport.h"

#include "document/PasswordPanel.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using sheettest::FrameClock;

namespace
{

// The panel under test is loaded into a real window but given the fixture's clock, so animations
// can be told from immediate changes: the tests read clock.waits and expect 0 where the bands move
// at once and more than 0 where they are animated.
class PasswordPanelTest : public sheettest::SettingsFixture
{
  protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        window = std::make_unique<platform::ui::Window>();
        window->resize(640, 480);
        QString error;
        panel = PasswordPanel::load(window.get(), &error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies use the
        // panel without checking it for null. TearDown runs all the same.
        ASSERT_NE(panel, nullptr) << error.toStdString();
        panel->pool().setClock(&clock);
    }

    void TearDown() override
    {
        window.reset();
        SettingsFixture::TearDown();
    }

    template <class T> T *view(const char *name) const
    {
        // A function that returns a value cannot use ASSERT_, so a missing view is only reported
        // by its name and the null goes back to the caller. The type must match as well as the
        // name, or findChild finds nothing.
        T *found = panel->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Declared before the window, so it is destroyed after it: the panel's pool is given the
    // clock's address in SetUp.
    FrameClock clock{1.0 / 60};
    std::unique_ptr<platform::ui::Window> window;
    PasswordPanel *panel = nullptr;
};

} // namespace

// Every use's sheet renders with all its visible views inside it; with QM_SHEET_PNG set to a path
// prefix, each is saved as "<prefix>-<use>.png" for a look.
TEST_F(PasswordPanelTest, EachUseRendersWithItsViewsInsideTheSheet)
{
    struct Use {
        const char *name;
        bool confirm, keychainPossible, alwaysShowWarning;
        int seconds;
        bool cancelWillClose, disclosed;
    };
    const Use uses[] = {
        {"first-save", true, true, false, 300, false, true},
        {"open", false, true, false, 0, true, false},
        {"unlock", false, true, true, 0, true, false},
        {"change-password", true, false, false, 600, false, false},
    };
    setBool(oxel::keys::UseKeychain, true);
    window->show();
    for (const Use &use : uses) {
        SCOPED_TRACE(use.name);
        // The disclosure setting is written before the set-up, because setupWithConfirm takes the
        // open or closed state of the options from it.
        setBool(oxel::keys::PasswordPanelDisclosed, use.disclosed);
        panel->setupWithConfirm(use.confirm, use.keychainPossible, use.alwaysShowWarning, use.seconds,
                                use.cancelWillClose);
        ASSERT_TRUE(panel->beginSheet(window.get(), {}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        const QImage image = panel->grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (const QByteArray prefix = qgetenv("QM_SHEET_PNG"); !prefix.isEmpty())
            image.save(
                QStringLiteral("%1-%2.png").arg(QString::fromLocal8Bit(prefix), QLatin1String(use.name)));
        // Geometry is given in the parent's coordinates, so a comparison with the panel's rect()
        // holds for direct children alone. Hidden views are passed over: a use without
        // confirmation, for instance, leaves the confirm field out.
        for (QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) {
                EXPECT_TRUE(panel->rect().contains(child->geometry())) << child->objectName().toStdString();
            }
        }
        panel->actionCancel();
    }
}

// What went wrong with the password typed is said in a line above the field, for the eye and for
// screen readers, in every use of the sheet; the line leaves without a trace.
TEST_F(PasswordPanelTest, AMessageLineAboveTheFieldSaysWhatWentWrongAndLeavesNoTrace)
{
    struct Use {
        const char *name;
        bool confirm, alwaysShowWarning, disclosed;
    };
    const Use uses[] = {
        {"first-save", true, false, true},
        {"open", false, false, false},
        {"unlock", false, true, false},
        {"change-password, options shown", true, false, true},
    };
    const QString text = platform::ui::localizedString(QStringLiteral("WrongPasswordMessage"));
    // An empty text could not be told from no message at all, and the comparisons further down
    // would prove nothing.
    ASSERT_FALSE(text.isEmpty());
    setBool(oxel::keys::UseKeychain, true);
    window->show();
    auto *field = panel->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    auto *line = panel->findChild<QLabel *>(QStringLiteral("messageField"));
    ASSERT_TRUE(field && line);
    for (const Use &use : uses) {
        SCOPED_TRACE(use.name);
        setBool(oxel::keys::PasswordPanelDisclosed, use.disclosed);
        panel->setupWithConfirm(use.confirm, true, use.alwaysShowWarning, 300, !use.confirm);
        EXPECT_FALSE(panel->isMessageShown());
        // The panel is not on screen yet, so isVisible() would be false whatever the line's own
        // state; isHidden() tells that the line itself was hidden.
        EXPECT_TRUE(line->isHidden());
        const QSize size = panel->size();
        const QPoint fieldAt = field->pos();

        // The message comes after the set-up and before the sheet: setupWithConfirm clears it, as
        // the second set-up below shows, so the other order would lose the text.
        panel->setMessage(text);
        ASSERT_TRUE(panel->beginSheet(window.get(), {}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(panel->message(), text);
        // QRect::bottom() is the last pixel row inside the rectangle: a label at y 10 with a
        // height of 20 has its bottom at 29, and a field that starts at 30 lies wholly below it.
        EXPECT_LE(line->geometry().bottom(), field->geometry().top()) << "above the field";
        EXPECT_GT(panel->height(), size.height());
        for (QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) {
                EXPECT_TRUE(panel->rect().contains(child->geometry())) << child->objectName().toStdString();
            }
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(line);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), text);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), text)
            << "read with the field that has the focus";
        panel->actionCancel();

        // The next use starts without it, exactly as before.
        panel->setupWithConfirm(use.confirm, true, use.alwaysShowWarning, 300, !use.confirm);
        EXPECT_FALSE(panel->isMessageShown());
        EXPECT_EQ(panel->size(), size);
        // The message band sits above the field and pushes it down, so an unchanged size alone
        // would not show that the field went back to its place.
        EXPECT_EQ(field->pos(), fieldAt);
        EXPECT_TRUE(field->accessibleDescription().isEmpty());
    }
}

namespace
{

// One slider position with the delay and the text it must give. The value is in the slider's units
// from 0 to 9, not in the integer steps of the QSlider, and 0 seconds stands for never.
struct SliderRow {
    float value;
    int seconds;
    const char *text;
};

// The scale is made of pieces that get coarser to the right: 20 s per unit from 0 to 1, 30 s from
// 1 to 2, then whole minutes. Halves round up: 0.025 gives 10 + 0.5, so 11 s, and 3.5 gives 300 s
// + 60 * 2.5 with the 2.5 rounded to 3, so 480 s. From 8 to just below 8.5 the delay stays an
// hour, and 8.5 starts never.
const SliderRow kSliderRows[] = {
    {0, 10, "10 s"},         {0.025f, 11, "11 s"},    {0.5f, 20, "20 s"},
    {1, 30, "30 s"},         {1.5f, 45, "45 s"},      {2, 60, "1 min"},
    {2.5f, 180, "3 min"},    {3, 300, "5 min"},       {3.4f, 420, "7 min"},
    {3.5f, 480, "8 min"},    {4, 600, "10 min"},      {5, 1200, "20 min"},
    {6, 1800, "30 min"},     {7, 2700, "45 min"},     {7.95f, 3540, "59 min"},
    {7.97f, 3600, "1 hour"}, // 15 (a - 6) reaches 29.5 just below 8
    {8, 3600, "1 hour"},     {8.49f, 3600, "1 hour"}, {8.5f, 0, "Never"},
    {9, 0, "Never"},
};

struct SecondsRow {
    int seconds;
    float value;
    const char *text;
};

// Between two whole positions the value is interpolated: 119 s lies 59 s into the 240 s between 1
// and 5 minutes, so 2 + 59 / 240 = 2.2458333. The text drops the started minute instead of
// rounding, so 119 s reads 1 min and 3599 s reads 59 min. Zero and negative delays both mean
// never.
const SecondsRow kSecondsRows[] = {
    {0, 9, "Never"},
    {-5, 9, "Never"},
    {10, 0, "10 s"},
    {30, 1, "30 s"},
    {45, 1.5f, "45 s"},
    {60, 2, "1 min"},
    {119, 2.2458333f, "1 min"},
    {300, 3, "5 min"},
    {600, 4, "10 min"},
    {1800, 6, "30 min"},
    {2700, 7, "45 min"},
    {3599, 7.998889f, "59 min"},
    {3600, 8, "1 hour"},
    // Delays only a document file brings: shown at the nearest end of the slider's delays.
    {1, 0, "1 s"},
    {9, 0, "9 s"},
    {3601, 8, "1 hour"},
    {86400, 8, "1 hour"},
};

} // namespace

TEST_F(PasswordPanelTest, SliderPositionsStandForDelaysWithTheirTexts)
{
    for (const SliderRow &row : kSliderRows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(PasswordPanel::secondsForSliderValue(row.value), row.seconds);
        EXPECT_EQ(PasswordPanel::textForSeconds(row.seconds), QString::fromUtf8(row.text));
    }
    for (const SecondsRow &row : kSecondsRows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_FLOAT_EQ(PasswordPanel::sliderValueForSeconds(row.seconds), row.value);
        EXPECT_EQ(PasswordPanel::textForSeconds(row.seconds), QString::fromUtf8(row.text));
    }
}

TEST_F(PasswordPanelTest, EveryDelayTheSliderCanShowSurvivesOK)
{
    // Every integer position of the slider: its delay, placed back, stands for the same delay.
    for (int position = 0; position <= 9 * PasswordPanel::kSliderScale; ++position) {
        // The QSlider counts in integers, kSliderScale of them to one unit. Position 3500, for
        // example, is 3.5 and stands for 480 s.
        const int seconds =
            PasswordPanel::secondsForSliderValue(float(position) / PasswordPanel::kSliderScale);
        // The way back need not end at the same position, only at the same delay: 480 s is placed
        // at 3 + 180 / 300 = 3.6, and 3.6 gives 300 + 60 * 3 = 480 again. Rounding matters,
        // because a product just under an integer would be cut to the step below.
        const int placed =
            int(std::lroundf(PasswordPanel::sliderValueForSeconds(seconds) * PasswordPanel::kSliderScale));
        ASSERT_EQ(PasswordPanel::secondsForSliderValue(float(placed) / PasswordPanel::kSliderScale), seconds)
            << "position " << position;
    }
    // Set-up delays, also those the slider cannot place or makes only approximately, come back unchanged
    // while the slider is untouched.
    auto *slider = view<QSlider>("slider");
    auto *timeField = view<QLabel>("timeField");
    // 90 s shows why the panel keeps the given delay itself: it is placed at 2 + 30 / 240 = 2.125,
    // and that position alone would stand for 60 + 60 * 1 = 120 s. 5 s and 7200 s lie outside the
    // slider's delays and would come back as 10 s and 3600 s.
    for (int seconds : {0, 1, 5, 9, 10, 45, 90, 420, 3599, 3600, 3601, 7200, 86400}) {
        SCOPED_TRACE(seconds);
        panel->setupWithConfirm(false, true, false, seconds, true);
        EXPECT_EQ(panel->seconds(), seconds);
        EXPECT_EQ(timeField->text(), PasswordPanel::textForSeconds(seconds));
        EXPECT_EQ(slider->value(), int(std::lroundf(PasswordPanel::sliderValueForSeconds(seconds) *
                                                    PasswordPanel::kSliderScale)));
    }
    // Once the user moves the slider, the slider's delay counts.
    panel->setupWithConfirm(false, true, false, 90, true);
    // setValue signals a change just when the value differs. The set-up of 90 s left the slider at
    // 2125, so this move counts as the user's, and the kept delay gives way to 300 s.
    slider->setValue(3 * PasswordPanel::kSliderScale);
    EXPECT_EQ(panel->seconds(), 300);
}

TEST_F(PasswordPanelTest, DraggingChangesTheTextOnlyAndTheReleaseSnapsTheSliderAndTheWarning)
{
    setBool(oxel::keys::UseKeychain, true);
    panel->setupWithConfirm(false, true, false, 0, true);
    window->show();
    ASSERT_TRUE(panel->beginSheet(window.get(), {}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *slider = view<QSlider>("slider");
    auto *timeField = view<QLabel>("timeField");
    EXPECT_FALSE(panel->isWarningShown()) << "no delay, no warning when opening";
    const int height = panel->height();

    // setSliderDown puts the slider in the state of a held mouse button, so the panel sees a drag;
    // without it setValue looks like a finished step and snaps at once.
    slider->setSliderDown(true);
    slider->setValue(3430); // 300 + 60 N(5 * 0.43) = 7 minutes
    EXPECT_EQ(timeField->text(), "7 min");
    EXPECT_EQ(slider->value(), 3430) << "no snapping while the button is down";
    EXPECT_FALSE(panel->isWarningShown());
    EXPECT_EQ(clock.waits, 0);

    slider->setSliderDown(false);
    // The 420 s of the release are placed at 3 + 120 / 300 = 3.4, so the slider moves from 3430 to
    // 3400. Text and delay stay as they were, since both positions stand for 7 minutes.
    EXPECT_EQ(slider->value(), 3400);
    EXPECT_EQ(timeField->text(), "7 min");
    EXPECT_EQ(panel->seconds(), 420);
    EXPECT_TRUE(panel->isWarningShown());
    EXPECT_GT(panel->height(), height);
    EXPECT_GT(clock.waits, 0) << "the warning band comes in animated";

    // A step of the keyboard snaps at once; to never, the warning goes.
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(panel->seconds(), 0);
    EXPECT_EQ(timeField->text(), "Never");
    EXPECT_FALSE(panel->isWarningShown());
    EXPECT_EQ(panel->height(), height);
    panel->actionCancel();
}

namespace
{

struct Use {
    const char *name;
    bool confirm, keychainPossible, alwaysShowWarning;
    int seconds;
    bool cancelWillClose;
};

// The callers' set-ups, in an order that takes the sheet through every change of its bands.
const Use kUses[] = {
    {"open", false, true, false, 0, true},
    {"first save", true, true, false, 300, false},
    {"unlock", false, true, true, 300, true},
    {"change of password without a file", true, false, false, 0, false},
    {"unlock without a delay", false, true, true, 0, true},
    {"open with a delay", false, true, false, 600, true},
    {"change of password", true, true, false, 600, false},
    {"open", false, true, false, 0, true},
};

// WithParamInterface is added to the existing fixture, because TestWithParam would bring in a
// second ::testing::Test base. The parameter is the UseKeychain setting.
class PasswordPanelUsesTest : public PasswordPanelTest, public ::testing::WithParamInterface<bool>
{
};

} // namespace

TEST_P(PasswordPanelUsesTest, EachUseSetsUpFieldsBandsTitlesAndTheKeychainBox)
{
    const bool useKeychainSetting = GetParam();
    setBool(oxel::keys::UseKeychain, useKeychainSetting);
    auto *passwordField = view<QLineEdit>("passwordField");
    auto *confirmField = view<QLineEdit>("confirmField");
    auto *keychain = view<QCheckBox>("addToKeychainButton");
    auto *cancel = view<QPushButton>("cancelButton");
    for (const Use &use : kUses) {
        SCOPED_TRACE(use.name);
        passwordField->setText("left over");
        confirmField->setText("left over");
        panel->setupWithConfirm(use.confirm, use.keychainPossible, use.alwaysShowWarning, use.seconds,
                                use.cancelWillClose);
        EXPECT_TRUE(panel->getPassword().isEmpty());
        EXPECT_TRUE(panel->getConfirm().isEmpty());
        // The panel is not shown in this test, so hasFocus() would be false for its views.
        // focusWidget() names the child that gets the focus once the panel is active, and
        // isVisibleTo(panel) below likewise tells what would be visible with the panel shown.
        EXPECT_EQ(panel->focusWidget(), passwordField);
        EXPECT_EQ(confirmField->isVisibleTo(panel), use.confirm);
        EXPECT_EQ(view<QLabel>("confirmLabel")->isVisibleTo(panel), use.confirm);
        EXPECT_EQ(panel->isConfirmRemoved(), !use.confirm);
        EXPECT_EQ(cancel->text(), use.cancelWillClose ? "Close" : "Cancel");
        EXPECT_EQ(cancel->accessibleName(), cancel->text());
        // Offered and ticked go together: the box is enabled and checked only with a use that
        // allows the keychain and the setting on. The warning follows another rule, in which
        // keychainPossible has no part.
        const bool keychainOffered = use.keychainPossible && useKeychainSetting;
        EXPECT_EQ(keychain->isEnabled(), keychainOffered);
        EXPECT_EQ(keychain->isChecked(), keychainOffered);
        EXPECT_EQ(panel->addToKeychainChecked(), keychainOffered);
        const bool warning = useKeychainSetting && (use.seconds > 0 || use.alwaysShowWarning);
        EXPECT_EQ(panel->isWarningShown(), warning);
        EXPECT_EQ(view<QWidget>("warningBox")->isVisibleTo(panel), warning);
        EXPECT_FALSE(panel->isDisclosed());
        EXPECT_EQ(panel->seconds(), use.seconds);

        // The bands land where a sheet set up for this use alone puts them.
        platform::ui::Window otherWindow;
        // The long-lived panel carries the effects of the uses before it, while this one is made
        // anew in each round. A band removed twice or put back at a wrong offset shows as a
        // difference between the two.
        PasswordPanel *fresh = PasswordPanel::load(&otherWindow);
        ASSERT_NE(fresh, nullptr);
        fresh->setupWithConfirm(use.confirm, use.keychainPossible, use.alwaysShowWarning, use.seconds,
                                use.cancelWillClose);
        EXPECT_EQ(panel->size(), fresh->size());
        for (QWidget *child : fresh->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const std::string name = child->objectName().toStdString();
            QWidget *same = panel->findChild<QWidget *>(child->objectName(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(same, nullptr) << name;
            EXPECT_EQ(same->isVisibleTo(panel), child->isVisibleTo(fresh)) << name;
            if (child->isVisibleTo(fresh)) {
                EXPECT_EQ(same->geometry(), child->geometry()) << name;
                EXPECT_TRUE(fresh->rect().contains(child->geometry())) << name;
            }
        }
    }
    EXPECT_EQ(clock.waits, 0) << "a set-up moves the bands without animation";
}

INSTANTIATE_TEST_SUITE_P(UseKeychain, PasswordPanelUsesTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "On" : "Off"; });

TEST_F(PasswordPanelTest, IsConfirmWantsTwoEqualFieldsThatAreNotEmpty)
{
    struct Row {
        const char *password, *confirm;
        bool confirmed;
    };
    // The near misses differ in case at the start, in case at the end, and in a trailing space:
    // the comparison is exact and trims nothing. Two empty fields are equal and still do not count
    // as confirmed.
    const Row rows[] = {
        {"", "", false},
        {"secret", "", false},
        {"", "secret", false},
        {"secret", "Secret", false},
        {"secret", "secret ", false},
        {"secret", "secreT", false},
        {"secret", "secret", true},
        {"pässwörd ✓", "pässwörd ✓", true},
    };
    panel->setupWithConfirm(true, true, false, 0, false);
    for (const Row &row : rows) {
        view<QLineEdit>("passwordField")->setText(QString::fromUtf8(row.password));
        view<QLineEdit>("confirmField")->setText(QString::fromUtf8(row.confirm));
        EXPECT_EQ(panel->isConfirm(), row.confirmed) << row.password << " / " << row.confirm;
    }
}

TEST_F(PasswordPanelTest, EndsWithItsCodeAndLeavesNoPasswordBehind)
{
    struct Row {
        const char *name;
        std::function<void(PasswordPanel *)> end;
        int code;
    };
    // Return is sent to the confirm field and Escape to the password field, so the keys are tried
    // from both places where the user types. Return must act as OK and Escape as Cancel.
    const Row rows[] = {
        {"OK button", [](PasswordPanel *p) { p->findChild<QPushButton *>("okButton")->click(); }, 1},
        {"Cancel button", [](PasswordPanel *p) { p->findChild<QPushButton *>("cancelButton")->click(); }, 0},
        {"Return",
         [](PasswordPanel *p) { QTest::keyClick(p->findChild<QLineEdit *>("confirmField"), Qt::Key_Return); },
         1},
        {"Escape",
         [](PasswordPanel *p) {
             QTest::keyClick(p->findChild<QLineEdit *>("passwordField"), Qt::Key_Escape);
         },
         0},
    };
    setBool(oxel::keys::UseKeychain, true);
    window->show();
    auto *passwordField = view<QLineEdit>("passwordField");
    auto *confirmField = view<QLineEdit>("confirmField");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        panel->setupWithConfirm(true, true, false, 120, false);
        // An optional, because 0 is a valid code: it tells a Cancel from a handler that was never
        // called.
        std::optional<int> code;
        QString password, confirm;
        bool confirmed = false, keychain = false;
        int seconds = -1;
        // The handler copies what it needs while it runs, as a caller has to: the fields still
        // hold the password then, also after Cancel, and are empty once the sheet has ended.
        ASSERT_TRUE(panel->beginSheet(window.get(), [&](int returnCode) {
            code = returnCode;
            password = panel->getPassword();
            confirm = panel->getConfirm();
            confirmed = panel->isConfirm();
            keychain = panel->addToKeychainChecked();
            seconds = panel->seconds();
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_EQ(window->attachedSheet(), panel);
        EXPECT_TRUE(panel->isModal());
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        // Typed with key events, not set with setText, because setText clears a QLineEdit's undo
        // history and the undo check below would then have nothing to find.
        QTest::keyClicks(passwordField, "s3cret");
        QTest::keyClicks(confirmField, "s3cret");
        row.end(panel);

        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, row.code);
        EXPECT_EQ(password, "s3cret");
        EXPECT_EQ(confirm, "s3cret");
        EXPECT_TRUE(confirmed);
        EXPECT_TRUE(keychain);
        EXPECT_EQ(seconds, 120);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_FALSE(panel->isVisible());
        // Nothing of the password waits in the hidden sheet, not even as an undo step.
        for (QLineEdit *field : {passwordField, confirmField}) {
            EXPECT_TRUE(field->text().isEmpty());
            field->undo();
            EXPECT_TRUE(field->text().isEmpty());
        }
    }
}

TEST_F(PasswordPanelTest, TheDisclosureButtonAnimatesTheOptionsAndEveryLaterSheetRemembersIt)
{
    panel->setupWithConfirm(false, true, false, 0, true);
    window->show();
    ASSERT_TRUE(panel->beginSheet(window.get(), {}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *button = view<QToolButton>("disclosureButton");
    auto *slider = view<QSlider>("slider");
    const int collapsed = panel->height();
    EXPECT_FALSE(slider->isVisibleTo(panel));
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->arrowType(), Qt::RightArrow);
    EXPECT_FALSE(button->accessibleName().isEmpty());

    button->click();
    EXPECT_TRUE(panel->isDisclosed());
    EXPECT_TRUE(slider->isVisibleTo(panel));
    EXPECT_GT(panel->height(), collapsed);
    EXPECT_TRUE(panel->rect().contains(slider->geometry()));
    EXPECT_EQ(button->arrowType(), Qt::DownArrow);
    EXPECT_GT(clock.waits, 0) << "animated";
    EXPECT_TRUE(getBool(oxel::keys::PasswordPanelDisclosed));

    platform::ui::Window otherWindow;
    PasswordPanel *other = PasswordPanel::load(&otherWindow);
    ASSERT_NE(other, nullptr);
    other->setupWithConfirm(true, true, false, 0, false);
    EXPECT_TRUE(other->isDisclosed());

    button->click();
    EXPECT_FALSE(panel->isDisclosed());
    EXPECT_EQ(panel->height(), collapsed);
    EXPECT_FALSE(getBool(oxel::keys::PasswordPanelDisclosed));
    other->setupWithConfirm(true, true, false, 0, false);
    EXPECT_FALSE(other->isDisclosed());
    panel->actionCancel();
}

TEST_F(PasswordPanelTest, FollowsTheKeychainSettingWhileUp)
{
    struct Row {
        const char *name;
        bool keychainPossible;
        int seconds;
        bool alwaysShowWarning;
    };
    const Row rows[] = {
        {"open with a delay", true, 300, false},
        {"unlock without a delay", true, 0, true},
        {"change of password without a file", false, 300, false},
    };
    window->show();
    auto *keychain = view<QCheckBox>("addToKeychainButton");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with the setting off and announced, so the sheet comes up without box or
        // warning and the change to on happens while it is on screen.
        setBool(oxel::keys::UseKeychain, false);
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
        panel->setupWithConfirm(false, row.keychainPossible, row.alwaysShowWarning, row.seconds, true);
        ASSERT_TRUE(panel->beginSheet(window.get(), {}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        const int height = panel->height();
        EXPECT_FALSE(keychain->isEnabled());
        EXPECT_FALSE(panel->isWarningShown());

        clock.waits = 0;
        setBool(oxel::keys::UseKeychain, true);
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
        EXPECT_EQ(keychain->isEnabled(), row.keychainPossible);
        EXPECT_EQ(keychain->isChecked(), row.keychainPossible);
        // The third row has no use for the keychain, yet its delay of 300 s brings the warning:
        // the box follows keychainPossible, the warning the delay or alwaysShowWarning.
        EXPECT_TRUE(panel->isWarningShown());
        EXPECT_GT(panel->height(), height);
        EXPECT_GT(clock.waits, 0) << "animated on a sheet on screen";

        // A notification that changes nothing else leaves the user's choice alone.
        keychain->setChecked(false);
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
        EXPECT_FALSE(keychain->isChecked());

        setBool(oxel::keys::UseKeychain, false);
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
        EXPECT_FALSE(keychain->isEnabled());
        EXPECT_FALSE(keychain->isChecked());
        EXPECT_FALSE(panel->isWarningShown());
        EXPECT_EQ(panel->height(), height);
        panel->actionCancel();
    }

    // The panel accounts for exactly one observer, which its destructor has to remove; a
    // registration left behind could reach a deleted panel with the next notification.
    const std::size_t observers = platform::ui::NotificationCenter::defaultCenter().observerCount();
    delete panel;
    panel = nullptr;
    EXPECT_EQ(platform::ui::NotificationCenter::defaultCenter().observerCount(), observers - 1);
}

TEST_F(PasswordPanelTest, AnInterfaceFileWithoutAnOutletLoadsNoPanel)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    platform::ui::Resources::setDirectory(resources.path());
    platform::ui::Window parent;
    QString error;
    EXPECT_EQ(PasswordPanel::load(&parent, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    // Second case: the real interface file with one view renamed. It still parses, so load can
    // fail only at the lookup of that view by name, and the error must tell which one is missing.
    QFile original(QStringLiteral(QM_SOURCE_DIR "/resources/PasswordPanel.ui"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray text = original.readAll();
    text.replace("name=\"disclosureLine\"", "name=\"separator\"");
    QFile changed(resources.filePath(QStringLiteral("PasswordPanel.ui")));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write(text);
    changed.close();
    // The variable still holds the text of the first failure, so the check for the view's name
    // also proves that it was written anew.
    EXPECT_EQ(PasswordPanel::load(&parent, &error), nullptr);
    EXPECT_TRUE(error.contains("disclosureLine")) << error.toStdString();
    EXPECT_TRUE(parent.findChildren<PasswordPanel *>().isEmpty()) << "nothing made is left behind";
}

// However the disclosure is worked (a click, Space, a screen reader's toggle), the options
// show or hide with it, and what assistive technology reads follows what the sheet shows.
TEST_F(PasswordPanelTest, EveryWayOfWorkingTheDisclosureShowsAndHidesTheOptions)
{
    const std::vector<sheettest::ToggleWay> ways = sheettest::toggleWays();
    panel->setupWithConfirm(false, true, false, 0, true);
    window->show();
    ASSERT_TRUE(panel->beginSheet(window.get(), {}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *button = view<QToolButton>("disclosureButton");
    auto *slider = view<QSlider>("slider");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    for (const auto &way : ways) {
        // Opening and then closing leaves the options closed for the next way, so the ways do not
        // depend on their order.
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (open ? " opens" : " closes"));
            way.work(button);
            EXPECT_EQ(panel->isDisclosed(), open);
            EXPECT_EQ(slider->isVisibleTo(panel), open);
            EXPECT_EQ(button->arrowType(), open ? Qt::DownArrow : Qt::RightArrow);
            EXPECT_EQ(bool(accessible->state().checked), open);
            EXPECT_EQ(getBool(oxel::keys::PasswordPanelDisclosed), open);
        }
    }
    panel->actionCancel();
}
