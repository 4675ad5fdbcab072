// The lock over a stand-in document on a manual clock: when the auto-save runs, what the lock
// display shows with and without the toolbar's lock item, the countdown held by a sheet and caught
// up after a sleep, the unlock sheet of a window that is not key, and the sheet-end callback.
#include "document/DocumentLock.h"

#include "base/Prefs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Window.h"
#include "support/PrivateSettings.h"

#include <QApplication>
#include <QSplitter>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ui::ChangeKind;

namespace
{

// A document with a window, a lock button and a split view but no outline or text view. What the
// lock asks of it that the window would show is written down; a save succeeds unless told not to.
class StandInDocument : public platform::ui::Document, public DocumentLock::Host
{
  public:
    StandInDocument() : m_root(std::make_shared<RootSecret>())
    {
        m_window = new platform::ui::Window;
        m_splitView = new QSplitter(m_window);
        m_lockButton = new QToolButton(m_window);
        m_window->setCentralWidget(m_splitView);
    }
    ~StandInDocument() override { delete m_window; }

    const std::optional<QString> &password() const override { return m_password; }
    const RootSecret::Ptr &rootSecret() const override { return m_root; }
    bool isLocked() const override { return m_locked; }
    void setLocked(bool locked) override { m_locked = locked; }
    qint32 getLockSeconds() const override { return m_lockSeconds; }
    void setLockSeconds(qint32 seconds) override { m_lockSeconds = seconds; }
    bool isReadWithRightPassword() const override { return readWithRightPassword; }
    bool hasMetaInformationChanged() const override { return metaInformationChanged; }
    QString documentFileName() const override { return fileName().isEmpty() ? QString() : fileName(); }
    bool hasAttachedSheet() const override { return m_window && m_window->attachedSheet(); }
    void storeTextView() override { calls.push_back("store"); }
    void endEdit() override { calls.push_back("end edit"); }
    platform::ui::Window *window() const override { return m_window; }
    QuillMarigoldOutlineView *outlineView() const override { return nullptr; }
    QuillMarigoldTextView *textView() const override { return nullptr; }
    QSplitter *splitView() const override { return m_splitView; }
    QToolButton *lockButton() const override { return m_lockButton; }
    bool hasLockItem() const override { return withLockItem; }
    // As the toolbar does: only an item that is there shows anything.
    void setLockItemDisplay(const QString &imageName, const QString &labelKey) override
    {
        if (withLockItem)
            lockItemShows = imageName + QLatin1Char('/') + labelKey;
    }
    void updateInfoField() override {}
    void updateInfoLineSizes() override {}
    std::shared_ptr<ChangeStateInformation> getChangeStateInformation() const override { return nullptr; }
    void resetChangeStateInformation(const std::shared_ptr<ChangeStateInformation> &) override {}
    void updateSecret(Secret *, bool) override {}
    void initExpansions(Secret *) override {}
    void selectSecrets(const std::vector<Secret::Ptr> &) override {}
    PasswordPanel *passwordPanel() const override { return nullptr; }
    void showPasswordPanelAndShakeWindow(bool, std::function<void(int)>) override
    {
        calls.push_back("password sheet");
    }

    void saveToFile(const QString &path, const QString &, platform::ui::SaveOperation,
                    Completion completion = {}) override
    {
        calls.push_back("save");
        if (savesSucceed) {
            setFileName(path);
            updateChangeCount(ChangeKind::Cleared);
        }
        if (completion)
            completion(savesSucceed);
    }
    void close() override { calls.push_back("close"); }

    void setPassword(const std::optional<QString> &password) { m_password = password; }
    int count(const char *call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    std::vector<std::string> calls;
    bool readWithRightPassword = true;
    bool metaInformationChanged = false;
    bool withLockItem = true;
    bool savesSucceed = true;
    QString lockItemShows;

  private:
    RootSecret::Ptr m_root;
    std::optional<QString> m_password = QStringLiteral("pw");
    bool m_locked = false;
    qint32 m_lockSeconds = 0;
    QPointer<platform::ui::Window> m_window;
    QSplitter *m_splitView;
    QToolButton *m_lockButton;
};

class LockRoom : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.isValid());
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
        platform::ui::setSchedulerForTesting(&clock);
        host.setFileName(QStringLiteral("/nowhere/doc.quillmarigold"));
        host.updateChangeCount(ChangeKind::Cleared);
    }
    void TearDown() override
    {
        platform::ui::setSchedulerForTesting(nullptr);
        platform::ui::Resources::setDirectory({});
    }

    // As the window's set-up leaves the lock.
    void setUpWindow()
    {
        lock.setLockedIconState(!host.isLocked());
        lock.updateLock();
        lock.connectAutoLock();
    }
    // The window in front, or another one.
    void makeKey(bool key)
    {
        host.window()->show();
        if (key) {
            QApplication::setActiveWindow(host.window());
        } else {
            m_other.show();
            QApplication::setActiveWindow(&m_other);
        }
        QCoreApplication::processEvents();
    }
    QString buttonText() const { return host.lockButton()->text(); }

    platform::ui::ManualScheduler clock;
    StandInDocument host;
    DocumentLock lock{host, host};

  private:
    qmtest::PrivateSettings m_settings;
    QWidget m_other;
};

} // namespace

TEST(LockCountdown, TextsRoundUpAndStopAtAnHour)
{
    const struct {
        double left;
        const char *text;
    } rows[] = {{90, "Locks in 1:30"},    {0.4, "Locks in 0:01"},   {59.2, "Locks in 1:00"},
                {3600, "Locks in 60:00"}, {7200, "Locks in 60:00"}, {-3, "Locks in 0:00"}};
    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    for (const auto &row : rows)
        EXPECT_EQ(DocumentLock::countdownText(row.left), QString::fromLatin1(row.text)) << row.left;
    platform::ui::Resources::setDirectory({});
}

// The auto-save comes 30 seconds after the last activity, and only for a document that can be
// saved without anybody there: a password, unlocked, read with its right password, something to
// save, a file, no sheet, and the setting on.
TEST_F(LockRoom, AutoSavesThirtySecondsAfterTheLastActivityOnlyWhenEveryConditionHolds)
{
    enum Change {
        None,
        NoPassword,
        Locked,
        NotReadWithItsPassword,
        Clean,
        OnlyMetaChanged,
        NoFile,
        SheetUp,
        SettingOff
    };
    const struct {
        const char *name;
        Change change;
        bool saves;
    } rows[] = {
        {"every condition", None, true},
        {"no password", NoPassword, false},
        {"locked", Locked, false},
        {"not read with its password", NotReadWithItsPassword, false},
        {"nothing changed", Clean, false},
        {"only the meta information changed", OnlyMetaChanged, true},
        {"no file", NoFile, false},
        {"a sheet is up", SheetUp, false},
        {"SaveAutomatically off", SettingOff, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        StandInDocument doc;
        DocumentLock room(doc, doc);
        doc.setFileName(QStringLiteral("/nowhere/doc.quillmarigold"));
        doc.updateChangeCount(row.change == Clean || row.change == OnlyMetaChanged ? ChangeKind::Cleared
                                                                                   : ChangeKind::Done);
        doc.metaInformationChanged = row.change == OnlyMetaChanged;
        oxel::prefsSetBool(row.change != SettingOff, oxel::settingKey(oxel::keys::SaveAutomatically), true);
        if (row.change == NoPassword)
            doc.setPassword(std::nullopt);
        doc.setLocked(row.change == Locked);
        doc.readWithRightPassword = row.change != NotReadWithItsPassword;
        if (row.change == NoFile)
            doc.setFileName(QString());
        QDialog sheet;
        if (row.change == SheetUp) {
            ASSERT_TRUE(doc.window()->beginSheet(&sheet));
        }

        EXPECT_EQ(room.autoSaveConditionsHold(), row.saves);
        room.resetAutoSaveAndLockTimer();
        clock.advance(29.9);
        EXPECT_EQ(doc.count("save"), 0);
        clock.advance(0.2);
        EXPECT_EQ(doc.count("save"), row.saves ? 1 : 0);
        if (row.change == SheetUp)
            doc.window()->endAttachedSheet();
    }
}

// The lock display as the window's set-up leaves it: the toolbar's lock item, when there is one,
// shows the lock state and the button leaves the window; a countdown always shows on the button.
TEST_F(LockRoom, TheDisplayShowsTheStateOnTheLockItemOrElseOnTheButton)
{
    const struct {
        const char *name;
        bool withItem;
        qint32 lockSeconds;
        bool locked;
        const char *itemShows;
        bool buttonShown;
        const char *buttonText;
        const char *accessibleName;
    } rows[] = {
        {"locked, with the item", true, 0, true, "LockedToolbarItem/Locked", false, "", "Locked"},
        {"locked, no item", false, 0, true, "", true, "Locked", "Locked"},
        {"open, no delay, with the item", true, 0, false, "LockToolbarItem/Lock", false, "", "Lock"},
        {"open, no delay, no item", false, 0, false, "", true, "Lock", "Lock"},
        {"counting down, with the item", true, 90, false, "LockToolbarItem/Lock", true, "Locks in 1:30",
         "Locks in 1:30"},
        {"counting down, no item", false, 90, false, "", true, "Locks in 1:30", "Locks in 1:30"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        StandInDocument doc;
        doc.withLockItem = row.withItem;
        doc.setLockSeconds(row.lockSeconds);
        doc.setLocked(row.locked);
        DocumentLock room(doc, doc);
        room.setLockedIconState(!doc.isLocked());
        room.resetAutoSaveAndLockTimer();
        EXPECT_EQ(doc.lockItemShows, QString::fromUtf8(row.itemShows));
        EXPECT_EQ(!doc.lockButton()->isHidden(), row.buttonShown);
        EXPECT_EQ(room.isLockButtonRemoved(), !row.buttonShown);
        EXPECT_EQ(doc.lockButton()->text(), QString::fromUtf8(row.buttonText));
        EXPECT_EQ(doc.lockButton()->accessibleName(), QString::fromUtf8(row.accessibleName))
            << "a screen reader hears what the button shows";
        EXPECT_EQ(doc.lockButton()->toolTip(), QString::fromUtf8(row.locked ? "Locked" : "Lock"));
    }
}

TEST_F(LockRoom, AnAttachedSheetHoldsTheCountdownUntilItEnds)
{
    host.setLockSeconds(5);
    setUpWindow();
    lock.resetAutoSaveAndLockTimer();
    auto *sheet = new QDialog(host.window());
    ASSERT_TRUE(host.window()->beginSheet(sheet));
    clock.advance(20);
    EXPECT_FALSE(host.isLocked());
    platform::ui::Window::endSheet(sheet, 0);
    EXPECT_EQ(buttonText(), QStringLiteral("Locks in 0:05")) << "from the full delay";
    clock.advance(5);
    EXPECT_TRUE(host.isLocked());
}

TEST_F(LockRoom, AMachineThatSleptPastTheMomentLocksAtTheFirstTick)
{
    host.setLockSeconds(300);
    setUpWindow();
    lock.resetAutoSaveAndLockTimer();
    clock.advance(10);
    clock.sleep(3600); // suspended: no timer fires meanwhile
    EXPECT_FALSE(host.isLocked());
    clock.advance(1);
    EXPECT_TRUE(host.isLocked());
}

TEST_F(LockRoom, AWindowThatIsNotKeyShowsItsSheetWhenItBecomesKey)
{
    host.setLockSeconds(5);
    setUpWindow();
    makeKey(false);
    lock.resetAutoSaveAndLockTimer();
    clock.advance(5); // the countdown ends while another window is in front
    ASSERT_TRUE(host.isLocked());
    EXPECT_EQ(host.count("password sheet"), 0);
    makeKey(true);
    EXPECT_EQ(host.count("password sheet"), 0) << "a tenth of a second later";
    clock.advance(0.1);
    EXPECT_EQ(host.count("password sheet"), 1);

    // Asked for from the window's own button, the sheet comes at once, key or not.
    StandInDocument other;
    DocumentLock room(other, other);
    room.doLockDocument(true);
    EXPECT_EQ(other.count("password sheet"), 1);
}

TEST_F(LockRoom, NoPasswordOnlyRedrawsAndAClosedWindowKeepsNoTimer)
{
    host.setLockSeconds(5);
    host.setPassword(std::nullopt);
    setUpWindow();
    makeKey(true);
    lock.lockDocument(nullptr);
    EXPECT_FALSE(host.isLocked());
    EXPECT_TRUE(host.calls.empty()) << "nothing stored, saved or asked";
    host.setPassword(QStringLiteral("pw"));
    host.updateChangeCount(ChangeKind::Done);
    lock.resetAutoSaveAndLockTimer();
    EXPECT_EQ(clock.pendingCount(), 2u) << "the auto-save and the countdown's tick";
    host.window()->closeWithoutAsking();
    EXPECT_EQ(clock.pendingCount(), 0u) << "the timers go with the window";
}

// Once, at the end of the next sheet of the window, unless the delegate named has gone by then; a
// new registration takes the place of the pending one.
TEST_F(LockRoom, TheSheetEndCallbackRunsOnceAtTheNextSheetsEnd)
{
    enum Delegate { NoDelegate, Alive, Gone };
    const struct {
        const char *name;
        Delegate delegate;
        bool replaced;
        std::vector<std::string> calls;
    } rows[] = {
        {"without a delegate", NoDelegate, false, {"first"}},
        {"with its delegate there", Alive, false, {"first"}},
        {"its delegate gone", Gone, false, {}},
        {"replaced by a second one", NoDelegate, true, {"second"}},
    };
    setUpWindow();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> calls;
        auto delegate = std::make_unique<QObject>();
        const auto record = [&calls](const QVariant &context) {
            calls.push_back(context.toString().toStdString());
        };
        lock.registerDidEndSheetSelector(record, row.delegate == NoDelegate ? nullptr : delegate.get(),
                                         QStringLiteral("first"));
        if (row.replaced)
            lock.registerDidEndSheetSelector(record, nullptr, QStringLiteral("second"));
        if (row.delegate == Gone)
            delegate.reset();
        for (int round = 0; round < 2; ++round) {
            QDialog sheet(host.window());
            ASSERT_TRUE(host.window()->beginSheet(&sheet));
            platform::ui::Window::endSheet(&sheet, 1);
        }
        EXPECT_EQ(calls, row.calls);
    }
}
