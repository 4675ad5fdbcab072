// The preferences window from its real interface file: each check box and its setting, the
// save-on-lock rule, the font label and chooser, OK with its one notification, and Cancel, Escape
// and the title bar's close button, which write nothing.
#include "AppTestSupport.h"

#include "app/AppController.h"
#include "app/QuillMarigoldPreferences.h"
#include "base/Prefs.h"
#include "document/PasswordPanel.h"
#include "platform/plist/Preferences.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/UserFont.h"
#include "support/CaptureStdout.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <set>
#include <string>

using apptest::AppFixture;

namespace
{

// Drives the preferences window through its shared instance and compares what the controls show
// with what the settings return. Most tests store values, open the window, click boxes found by
// object name, then press OK or dismiss the window and read the settings back. One table of rows
// feeds the per-setting test, the completeness test and the snapshot that shows whether other
// settings moved. The shared instance outlives a single call, so the fixture destroys it after
// each test and the next one loads its own window.
struct CheckBoxRow {
    // Object name the box is looked up by in the loaded window; it has to match the interface file
    // exactly, or findChild returns null.
    const char *button;
    // Settings key. It also becomes the test's name suffix, so it must be unique in the table and
    // made of letters, digits or underscores.
    const char *setting;
    // Default of the setting, not of the box. An inverted row with default false therefore starts
    // with its box checked.
    bool defaultValue;
    bool inverted; // the check box is on when the setting is off
    // The box shows on and cannot be changed: what it stands for always holds on this desktop,
    // and OK leaves the stored choice as it was.
    bool fixedOn = false;
};

// Independent of the code's own table: what the window promises for each setting.
const CheckBoxRow kCheckBoxes[] = {
    {"useKeychainButton", "UseKeychain", false, false},
    {"makeBackupButton", "MakeBackup", false, false},
    {"userReadOnlyButton", "UserReadOnly", true, false},
    {"openLastDocumentButton", "OpenLastDocument", true, false},
    {"metaMarkAsUnsavedButton", "MetaMarkAsUnsaved", false, false},
    {"selectLastUsedEntryButton", "SelectLastUsedEntry", false, false},
    {"optionTabEntersTabButton", "OptionTabCyclesFocus", false, true},
    {"clickableURLsButton", "ClickableURLs", true, false},
    {"allowVersionCheckingButton", "AllowVersionChecking", true, false},
    {"saveAutomaticallyButton", "SaveAutomatically", true, false},
    {"saveOnLockButton", "SaveOnLock", true, false},
    {"quitOnCloseButton", "QuitOnClose", false, false, true},
    {"askBeforeDeletingButton", "AskBeforeDeleting", false, false},
};

oxel::String key(const char *name)
{
    return oxel::String(QString::fromLatin1(name));
}

// The fallback comes back when the key is absent, so the tests pass the opposite of what they
// expect: an expected true with fallback false passes only if the value was really stored.
bool stored(const char *name, bool fallback)
{
    return oxel::prefsGetBool(key(name), fallback);
}

// Writes past the window, so a window that is already open needs setUI() before its boxes show the
// new value.
void store(const char *name, bool value)
{
    oxel::prefsSetBool(value, key(name), true);
}

// Every setting the window shows, as the program reads it now.
std::map<std::string, int> snapshot()
{
    // Each boolean is read with its own default, so an absent key and a stored default look the
    // same here. Writing MakeBackup as false where nothing was stored leaves the map equal; only a
    // comparison of the file's bytes reveals it.
    std::map<std::string, int> values;
    for (const CheckBoxRow &row : kCheckBoxes)
        values[row.setting] = stored(row.setting, row.defaultValue);
    // Records only whether a name is stored: 1 for any name, -1 for none. A change from one name
    // to another does not show.
    values["DefaultFontName"] =
        oxel::prefsGetString(key("DefaultFontName"), oxel::String()).isNull() ? -1 : 1;
    // The cast drops the fraction, so 12 and 12.5 compare equal; -1 stands for no stored size.
    values["DefaultFontSize"] = int(oxel::prefsGetDouble(key("DefaultFontSize"), -1));
    return values;
}

// A file that cannot be opened yields "(none)", which keeps it distinct from an empty file when
// two readings are compared.
QByteArray settingsFile()
{
    QFile file(platform::plist::preferencesFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// A family that is not the system font's, so that choosing it is a change.
QString anotherFamily()
{
    // Private families are skipped as well. The result is empty when nothing else is installed, so
    // callers must test for that before building a font from it.
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const QString &family : QFontDatabase::families())
        if (family != system && !QFontDatabase::isPrivateFamily(family))
            return family;
    return {};
}

class Preferences : public AppFixture
{
  protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Has to be set before the first showPanel(), because the window is loaded from this
        // directory at that point.
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
        // No particular sender is asked for; the callback records who posted, so a test can check
        // both the number of notifications and their source.
        platform::ui::NotificationCenter::defaultCenter().addObserver(
            &m_observer, QStringLiteral("PrefsChanged"), nullptr,
            [this](const platform::ui::Notification &n) { posts.push_back(n.object); });
    }

    void TearDown() override
    {
        // The window goes first and its deferred deletions are flushed before the base fixture is
        // taken down, so nothing of the window is left to be deleted in the next test.
        QuillMarigoldPreferences::destroySharedInstance();
        apptest::flushDeletes();
        AppFixture::TearDown();
    }

    QuillMarigoldPreferences *showPanel()
    {
        QuillMarigoldPreferences *prefs = QuillMarigoldPreferences::sharedInstance();
        prefs->showPanel();
        return prefs;
    }

    // Null when the window is not loaded or has no such box. The per-setting test asserts on this
    // before it goes further.
    QCheckBox *box(const char *name) const
    {
        QDialog *window = QuillMarigoldPreferences::sharedInstance()->window();
        return window ? window->findChild<QCheckBox *>(QString::fromLatin1(name)) : nullptr;
    }

    // Needs a loaded window, so showPanel() must have succeeded first; the same holds for
    // fontLabel().
    QPushButton *button(const char *name) const
    {
        return QuillMarigoldPreferences::sharedInstance()->window()->findChild<QPushButton *>(
            QString::fromLatin1(name));
    }

    QString fontLabel() const
    {
        return QuillMarigoldPreferences::sharedInstance()
            ->window()
            ->findChild<QLabel *>(QStringLiteral("defaultFontTextField"))
            ->text();
    }

    // One entry per PrefsChanged, holding its sender. The pointers are only compared, never
    // followed.
    std::vector<const QObject *> posts;

  private:
    QObject m_observer;
};

// Joins the window fixture with one table row, so every setting runs as a separate test with its
// own window.
class PreferencesCheckBox : public Preferences, public ::testing::WithParamInterface<CheckBoxRow>
{
};

} // namespace

// Rows that are fixed on take the first branch and return; the others are checked at their default
// and then with both stored values.
TEST_P(PreferencesCheckBox, ShowsItsSettingAndOkStoresTheUsersClick)
{
    const CheckBoxRow &row = GetParam();
    QuillMarigoldPreferences *prefs = showPanel();
    QCheckBox *checkBox = box(row.button);
    ASSERT_NE(checkBox, nullptr);
    EXPECT_FALSE(checkBox->text().isEmpty());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(checkBox);
    ASSERT_NE(accessible, nullptr);
    // The ampersand in a button's text marks its shortcut letter and is not part of the spoken
    // name. The text is copied first because remove() changes the string in place.
    EXPECT_EQ(accessible->text(QAccessible::Name), QString(checkBox->text()).remove(u'&'));
    if (row.fixedOn) {
        // Both stored values are tried, since the box must show on even when the setting is stored
        // as false.
        for (const bool value : {false, true}) {
            store(row.setting, value);
            prefs->setUI();
            EXPECT_TRUE(checkBox->isChecked()) << "stored " << value;
            EXPECT_FALSE(checkBox->isEnabled());
            EXPECT_TRUE(accessible->state().disabled) << "a screen reader hears it cannot change";
            EXPECT_TRUE(accessible->state().checked);
            EXPECT_FALSE(checkBox->toolTip().isEmpty()) << "it says why";
            const std::map<std::string, int> before = snapshot();
            // Qt ignores click() on a disabled button, so the OK that follows runs with the box
            // unchanged.
            checkBox->click();
            prefs->okAction(nullptr);
            EXPECT_EQ(snapshot(), before) << "OK stores nothing for it";
            prefs->showPanel();
        }
        return;
    }
    // Nothing stored: the setting's default.
    EXPECT_EQ(checkBox->isChecked(), row.defaultValue != row.inverted) << "default";

    // Saving automatically forces the save-on-lock box; the other rows are seen with it off.
    if (std::string(row.setting) != "SaveAutomatically")
        store("SaveAutomatically", false);
    // The comparison with inverted flips the expectation. For OptionTabCyclesFocus stored as
    // false, false != true gives a checked box; the click clears it and OK must store true. The
    // second pass goes the other way.
    for (const bool value : {false, true}) {
        store(row.setting, value);
        prefs->setUI();
        EXPECT_EQ(checkBox->isChecked(), value != row.inverted) << "stored " << value;
        // Taken after the store and before the click, so the click and OK are the only things that
        // can make a difference.
        const std::map<std::string, int> before = snapshot();

        checkBox->click();
        prefs->okAction(nullptr);
        EXPECT_EQ(stored(row.setting, value), !value) << "after a click on a box showing " << value;
        // Copies the earlier state and changes one key, so the whole-map comparison fails if OK
        // alters any other value.
        std::map<std::string, int> expected = before;
        expected[row.setting] = !value;
        EXPECT_EQ(snapshot(), expected) << "no other setting changes";
        // OK hides the window, so it is opened again for the next pass.
        prefs->showPanel();
    }
}

// Names each instance after its setting, so a failure report tells which row broke.
INSTANTIATE_TEST_SUITE_P(EveryBooleanSetting, PreferencesCheckBox, ::testing::ValuesIn(kCheckBoxes),
                         [](const auto &info) { return std::string(info.param.setting); });

// Compares the table with the window and then with the program's list of settings. A new boolean
// setting or check box without a row here fails the test, and so does a row without its
// counterpart.
TEST_F(Preferences, TheWindowHoldsOneCheckBoxForEachBooleanSettingTheUserChooses)
{
    showPanel();
    QDialog *window = QuillMarigoldPreferences::sharedInstance()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->contextMenuPolicy(), Qt::NoContextMenu);

    // Sets make the comparison independent of the order in which the window or the table lists its
    // names.
    std::set<std::string> shown, expected;
    for (QCheckBox *checkBox : window->findChildren<QCheckBox *>())
        shown.insert(checkBox->objectName().toStdString());
    for (const CheckBoxRow &row : kCheckBoxes)
        expected.insert(row.button);
    EXPECT_EQ(shown, expected);

    // Every boolean of the settings table has its row, except the password sheet's own state.
    std::set<std::string> settings, rows;
    for (const oxel::SettingKey &setting : oxel::allSettingKeys)
        if (setting.type == oxel::SettingType::Bool && std::string(setting.name) != "PasswordPanelDisclosed")
            settings.insert(setting.name);
    for (const CheckBoxRow &row : kCheckBoxes)
        rows.insert(row.setting);
    EXPECT_EQ(rows, settings);

    for (const char *name : {"okButton", "cancelButton", "selectDefaultFontButton"}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button(name));
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << name;
    }
    // In a dialog the default button is the one the Return key presses.
    EXPECT_TRUE(button("okButton")->isDefault());
}

TEST_F(Preferences, SavingAutomaticallyForcesSaveOnLockAndKeepsItsStoredChoice)
{
    // The two values disagree on purpose: a box that merely showed its stored false would be off,
    // while the forced box must be on.
    store("SaveAutomatically", true);
    store("SaveOnLock", false);
    QuillMarigoldPreferences *prefs = showPanel();
    QCheckBox *saveOnLock = box("saveOnLockButton");
    EXPECT_TRUE(saveOnLock->isChecked());
    EXPECT_FALSE(saveOnLock->isEnabled());

    prefs->okAction(nullptr);
    // The fallback is true, so this passes only if the stored false is still there after OK.
    EXPECT_FALSE(stored("SaveOnLock", true)) << "a forced box is not stored";

    // Switching saving off gives the box back the state it had before it was forced.
    prefs->showPanel();
    // The saveOnLock pointer from before OK is still used below, so the test relies on the window
    // being hidden and shown again, not rebuilt.
    box("saveAutomaticallyButton")->click();
    EXPECT_TRUE(saveOnLock->isEnabled());
    EXPECT_FALSE(saveOnLock->isChecked());
    // Makes the user's choice differ from the stored one: the store says off, the box now says on.
    // After forcing and releasing, on must return, which shows that the box goes back to its last
    // state in the window and not to the stored value.
    saveOnLock->click();
    box("saveAutomaticallyButton")->click();
    EXPECT_FALSE(saveOnLock->isEnabled());
    EXPECT_TRUE(saveOnLock->isChecked());
    box("saveAutomaticallyButton")->click();
    EXPECT_TRUE(saveOnLock->isChecked()) << "the user's own choice came back";

    // With saving off the box is no longer forced, so this OK does store it. Both checks below use
    // the opposite value as fallback.
    prefs->okAction(nullptr);
    EXPECT_FALSE(stored("SaveAutomatically", true));
    EXPECT_TRUE(stored("SaveOnLock", false));
}

TEST_F(Preferences, OkPostsOnceAndTheApplicationFollowsTheChangedSettings)
{
    // Starts with keychain use on, so that the click further down switches it off and gives the
    // application a change to react to.
    store("UseKeychain", true);
    AppController controller;
    // Each OK is expected to lead to one request, so the count shows whether the controller heard
    // the notification.
    QSignalSpy updateChecks(&controller, &AppController::automaticUpdateCheckRequested);
    answer = platform::ui::Alert::FirstButtonReturn + 2; // keep the stored passwords

    // Through the menu, as the user gets there.
    QMainWindow menuWindow;
    controller.installMenus(&menuWindow);
    // If no action carried the command, the loop would do nothing; the check for a loaded window
    // after it catches that.
    for (auto *action : menuWindow.findChildren<platform::ui::ValidatedAction *>())
        if (action->isCommand(AppController::Command::ShowPreferences)) {
            EXPECT_TRUE(action->validate());
            action->trigger();
        }
    QuillMarigoldPreferences *prefs = QuillMarigoldPreferences::sharedInstance();
    ASSERT_NE(prefs->window(), nullptr);
    EXPECT_TRUE(prefs->window()->isVisible());

    // Unchanged: all written again, one notification.
    QTest::mouseClick(button("okButton"), Qt::LeftButton);
    EXPECT_FALSE(prefs->window()->isVisible());
    // Stops the test here on a mismatch, because front() on an empty vector is undefined.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.front(), prefs);
    EXPECT_EQ(updateChecks.count(), 1) << "the application's listener ran";
    // OK rewrote UseKeychain with the same value, and that alone must not raise the question about
    // stored passwords.
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(stored("UseKeychain", false));
    EXPECT_TRUE(stored("UserReadOnly", false)) << "defaults are written too";

    // Keychain use switched off in the window: the application asks about the stored passwords.
    prefs->showPanel();
    box("useKeychainButton")->click();
    QTest::mouseClick(button("okButton"), Qt::LeftButton);
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_EQ(updateChecks.count(), 2);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front().messageText,
              platform::ui::localizedString(QStringLiteral("DeleteKeychainKeysTitle")));
    // The controller's remembered state follows the switch even though the answer was to keep the
    // passwords.
    EXPECT_FALSE(controller.getOldUseKeychainState());
}

// The test creates no AppController, so the sheet has to follow the settings without one.
TEST_F(Preferences, AnOpenPasswordSheetFollowsKeychainUseSwitchedInTheWindow)
{
    QWidget owner;
    PasswordPanel *sheet = PasswordPanel::load(&owner);
    ASSERT_NE(sheet, nullptr);
    sheet->setupWithConfirm(false, true, false, 0, false);
    auto *keychain = sheet->findChild<QCheckBox *>(QStringLiteral("addToKeychainButton"));
    ASSERT_NE(keychain, nullptr);
    // UseKeychain is off by default and nothing has been stored, so the sheet's box starts
    // disabled.
    EXPECT_FALSE(keychain->isEnabled());

    QuillMarigoldPreferences *prefs = showPanel();
    box("useKeychainButton")->click();
    EXPECT_FALSE(keychain->isEnabled()) << "not before OK";
    prefs->okAction(nullptr);
    EXPECT_TRUE(keychain->isEnabled());

    // The same steps in the other direction, with the sheet still open: switching keychain use off
    // must disable the box again.
    prefs->showPanel();
    box("useKeychainButton")->click();
    prefs->okAction(nullptr);
    EXPECT_FALSE(keychain->isEnabled());
}

// One way of leaving the window without OK. The function gets both the window and the Cancel
// button and uses whichever it needs; the name becomes the test's suffix.
struct DismissCase {
    const char *name;
    std::function<void(QDialog *window, QPushButton *cancel)> dismiss;
};

class PreferencesDismissed : public Preferences, public ::testing::WithParamInterface<DismissCase>
{
};

// Changes as much as it can before dismissing, so there is something to throw away, then checks
// the settings, the file, the notifications and the reopened window.
TEST_P(PreferencesDismissed, WritesNothingPostsNothingAndShowsTheStoredSettingsNextTime)
{
    // These differ from the defaults (off, on, on), so the reopened window must show the stored
    // values and not fall back to defaults. With SaveAutomatically off, the save-on-lock box also
    // starts out enabled.
    store("MakeBackup", true);
    store("SaveAutomatically", false);
    store("SaveOnLock", false);
    QuillMarigoldPreferences *prefs = showPanel();
    // The baselines are read once the window is open, so only what happens from here to the
    // dismissal is compared.
    const QByteArray fileBefore = settingsFile();
    const std::map<std::string, int> before = snapshot();
    const QString labelBefore = fontLabel();

    // Not every click lands. The quit-on-close box is disabled, and saveAutomaticallyButton comes
    // before saveOnLockButton in the table, so the latter is already forced when its turn comes.
    for (const CheckBoxRow &row : kCheckBoxes)
        box(row.button)->click();
    const QString family = anotherFamily();
    if (!family.isEmpty()) {
        QFont chosen(family);
        chosen.setPointSizeF(21);
        prefs->changeFont(chosen);
        EXPECT_NE(fontLabel(), labelBefore);
    }
    prefs->selectDefaultFont(nullptr);
    // A QPointer turns null when its dialog is deleted, so the later check accepts a chooser that
    // was destroyed as well as one that was hidden.
    QPointer<QFontDialog> chooser = prefs->fontPanel();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());

    GetParam().dismiss(prefs->window(), button("cancelButton"));
    // Carries out pending deletions first, so the chooser is looked at in its final state.
    apptest::flushDeletes();

    EXPECT_FALSE(prefs->window()->isVisible());
    EXPECT_TRUE(!chooser || !chooser->isVisible()) << "the font chooser closes with the window";
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(settingsFile(), fileBefore) << "nothing was written";

    prefs->showPanel();
    EXPECT_TRUE(box("makeBackupButton")->isChecked());
    EXPECT_FALSE(box("useKeychainButton")->isChecked());
    EXPECT_TRUE(box("saveOnLockButton")->isEnabled());
    EXPECT_EQ(fontLabel(), labelBefore);
}

// The three cases enter by different routes: a click on the button, the key press that QDialog
// turns into reject(), and close(), which goes through the close event.
INSTANTIATE_TEST_SUITE_P(
    Ways, PreferencesDismissed,
    ::testing::Values(
        DismissCase{"CancelButton",
                    [](QDialog *, QPushButton *cancel) { QTest::mouseClick(cancel, Qt::LeftButton); }},
        DismissCase{"EscapeKey",
                    [](QDialog *window, QPushButton *) { QTest::keyClick(window, Qt::Key_Escape); }},
        DismissCase{"TitleBarClose", [](QDialog *window, QPushButton *) { window->close(); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PreferencesFontLabel, NamesTheFamilyAndTheSizeRoundedHalvesAwayFromZero)
{
    // The halves tell the rounding rules apart: rounding to even would give 12 for 12.5 and 0 for
    // 0.5, where 13 and 1 are expected. 11.49 must go down to 11.
    const struct {
        double size;
        int shown;
    } rows[] = {{12.5, 13}, {12.4, 12}, {12.0, 12}, {13.5, 14}, {0.5, 1}, {11.49, 11}};
    for (const auto &row : rows) {
        // A family name is shown as it is, directives and all.
        QFont font(QStringLiteral("Some Family %d"));
        font.setPointSizeF(row.size);
        // QString::arg() fills only numbered markers, so %d stays in the expected text and just %1
        // becomes the size.
        EXPECT_EQ(QuillMarigoldPreferences::fontLabelText(font),
                  QStringLiteral("Some Family %d, %1 pt").arg(row.shown))
            << row.size;
    }
}

TEST_F(Preferences, TheFontChooserEditsTheLabelAndOkStoresTheFont)
{
    const QString family = anotherFamily();
    if (family.isEmpty())
        GTEST_SKIP() << "only one font family is installed";
    QuillMarigoldPreferences *prefs = showPanel();
    EXPECT_EQ(fontLabel(), QuillMarigoldPreferences::fontLabelText(oxel::defaultTextFont()));

    QTest::mouseClick(button("selectDefaultFontButton"), Qt::LeftButton);
    QFontDialog *chooser = prefs->fontPanel();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    // The chooser must not block the window, since the user may go on changing boxes while it is
    // open.
    EXPECT_FALSE(chooser->isModal());
    EXPECT_TRUE(prefs->window()->isVisible()) << "the window stays usable beside the chooser";
    EXPECT_EQ(chooser->currentFont().family(), oxel::defaultTextFont().family());

    // Bold is set on purpose, to show at the end that the weight is lost when the font goes
    // through the settings.
    QFont chosen(family);
    chosen.setPointSize(17);
    chosen.setBold(true);
    // Accepting the chooser updates the label only; the setting must still be absent until OK.
    chooser->setCurrentFont(chosen);
    chooser->accept();
    EXPECT_EQ(fontLabel(), family + QStringLiteral(", 17 pt"));
    EXPECT_TRUE(oxel::prefsGetString(key("DefaultFontName"), oxel::String()).isNull()) << "only OK stores";

    prefs->okAction(nullptr);
    EXPECT_EQ(oxel::prefsGetString(key("DefaultFontName"), oxel::String()).toNSString(), family);
    EXPECT_DOUBLE_EQ(oxel::prefsGetDouble(key("DefaultFontSize"), 0), 17);
    // Checks the stored values through both readers, the text default and the platform's user
    // font, since each has to follow the change.
    EXPECT_EQ(oxel::defaultTextFont().family(), family);
    EXPECT_EQ(platform::ui::userFont().family(), family);
    EXPECT_DOUBLE_EQ(platform::ui::userFont().pointSizeF(), 17);
    EXPECT_FALSE(platform::ui::userFont().bold()) << "the settings keep a family and a size only";
}

TEST_F(Preferences, AMissingInterfaceFileLogsBeepsAndTheNextRequestTriesAgain)
{
    // Replaces the directory chosen in SetUp() before anything is loaded, so the first request
    // finds no interface file.
    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/tests/app/resources"));
    const QByteArray before = settingsFile();
    // The load happens inside the capture, as the message goes to standard output. The search
    // starts at the closing bracket, so what precedes it in the log line is not compared.
    const std::string log = captureStdout([] { QuillMarigoldPreferences::sharedInstance()->showPanel(); });
    EXPECT_NE(log.find("] Failed to load QuillMarigoldPreferences.nib\n"), std::string::npos) << log;
    EXPECT_EQ(beeps, 1);
    // The instance survives the failed load with a null window, which is what lets the later
    // request load it once the directory is right.
    EXPECT_EQ(QuillMarigoldPreferences::sharedInstance()->window(), nullptr);
    EXPECT_EQ(settingsFile(), before);

    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    showPanel();
    ASSERT_NE(QuillMarigoldPreferences::sharedInstance()->window(), nullptr);
    EXPECT_TRUE(QuillMarigoldPreferences::sharedInstance()->window()->isVisible());
    // Still one beep, so the successful second attempt made none.
    EXPECT_EQ(beeps, 1);
}

TEST_F(Preferences, RendersTidily)
{
    showPanel();
    QDialog *window = QuillMarigoldPreferences::sharedInstance()->window();
    // Waits until the window is really on screen, so the positions and sizes measured below come
    // from a window that has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = window->grab().toImage();
    // The picture is written only when the variable names a directory; an ordinary run leaves no
    // file behind.
    if (const QString dir = qEnvironmentVariable("QM_RENDER_DIR"); !dir.isEmpty())
        image.save(dir + QStringLiteral("/preferences.png"));
    // Every control lies inside the window and none overlaps another.
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    // Rectangles of the controls already checked. Each new one is compared with those before it,
    // so every pair is tested once.
    std::vector<QRect> placed;
    for (QWidget *control : controls) {
        if (!qobject_cast<QCheckBox *>(control) && !qobject_cast<QPushButton *>(control) &&
            !qobject_cast<QLabel *>(control))
            continue;
        if (!control->isVisible())
            continue;
        // Controls may sit in nested parents, so their positions are mapped to the window's
        // coordinates before they are compared.
        const QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
        EXPECT_TRUE(window->rect().contains(rect)) << control->objectName().toStdString();
        // A control narrower than its size hint would cut off its text.
        EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
        for (const QRect &other : placed)
            EXPECT_FALSE(rect.intersects(other)) << control->objectName().toStdString();
        placed.push_back(rect);
    }
    // With 13 rows this comes to 18. The count keeps the checks above from passing merely because
    // controls were hidden or not found.
    EXPECT_EQ(placed.size(), std::size(kCheckBoxes) + 3 + 2);
}
