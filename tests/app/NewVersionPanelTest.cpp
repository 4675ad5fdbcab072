// The update check against a real HTTPS server on 127.0.0.1 (a certificate made for the test and
// trusted through the client's seam): what each reply leads to, the daily schedule on a manual
// clock, and the panel's three buttons.
#include "AppTestSupport.h"

#include "app/AppController.h"
#include "app/NewVersionPanel.h"
#include "base/Prefs.h"
#include "platform/net/Reachability.h"
#include "platform/ui/MenuValidation.h"
#include "support/LocalHttpsServer.h"

#include <QAbstractButton>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using platform::net::FetchLimits;
using platform::net::HttpsClient;
using platform::ui::localizedString;
using testsupport::LocalHttpsServer;

namespace
{

// One entry of the ReleaseNotes array. The addresses are a list of language and address pairs
// rather than a map, so they reach the property list in the order the test wrote them.
struct Notes {
    const char *version; // null: the entry names no version
    QList<std::pair<QString, QString>> addresses;
};

// Addresses may hold characters such as "&" that would break the XML; as "&amp;" they come back
// unchanged when the reply is parsed.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Builds the reply of the update server. A null argument leaves its key out altogether, which is
// how a test gets a reply without LatestVersion; an empty but non-null string would still write
// the key. The ReleaseNotes array is written even when there are no notes.
QByteArray replyPlist(const QString &latest, const QString &download, const QList<Notes> &notes = {})
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    if (!latest.isNull())
        xml += "<key>LatestVersion</key><string>" + escaped(latest) + "</string>\n";
    if (!download.isNull())
        xml += "<key>LatestDownloadURL</key><string>" + escaped(download) + "</string>\n";
    xml += "<key>ReleaseNotes</key><array>\n";
    for (const Notes &entry : notes) {
        xml += "<dict>";
        // The version goes in as it stands, unlike the other texts, so a test must pass one that
        // needs no escaping, such as "3.2".
        if (entry.version)
            xml += QByteArray("<key>version</key><string>") + entry.version + "</string>";
        for (const auto &[language, address] : entry.addresses)
            xml += "<key>" + escaped(language) + "</key><string>" + escaped(address) + "</string>";
        xml += "</dict>\n";
    }
    return xml + "</array></dict></plist>\n";
}

// The text is put into the RTF unescaped, so it must hold no braces or backslashes. The closing
// \par is what ends each note with a line break in the view: "two" is read back as "two\n".
QByteArray rtfSaying(const char *text)
{
    return QByteArray("{\\rtf1\\ansi {\\fonttbl\\f0 Helvetica;}\\f0 ") + text + "\\par}";
}

bool panelVisible()
{
    // The order of the tests matters: the shared panel is fetched only once it is known to exist,
    // and its window is tested for null before it is asked whether it shows.
    return NewVersionPanel::hasSharedInstance() && NewVersionPanel::sharedInstance()->window() &&
           NewVersionPanel::sharedInstance()->window()->isVisible();
}

// Runs the event loop until done() holds or the signal came; the guard only keeps a broken check
// from hanging the run.
template <typename Signal> bool waitFor(Signal signal, const std::function<bool()> &done)
{
    // What the caller waits for may have happened before the call. Its signal would then not come
    // again, and the loop would run until the guard fires.
    if (done())
        return true;
    QEventLoop loop;
    // The loop is the receiver, so the connection ends with it and a later signal cannot reach a
    // loop that is gone.
    QObject::connect(&NewVersionPanel::events(), signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // done() is not polled while the loop runs, just asked again here. A wait ended by the guard,
    // or by a signal that came without the condition, therefore returns false and fails the
    // caller's assertion.
    return done();
}

// Gives each test its own server, resource directory and settings. The panel's clock, running
// version and fetch limits, the reachability answer and the client's trusted certificates are
// shared by the whole process, so whatever SetUp or a test replaces there has to be put back in
// TearDown.
class UpdateCheck : public apptest::AppFixture
{
  protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A failed ASSERT leaves SetUp at once and GoogleTest skips the test body, but TearDown
        // still runs. It must therefore cope with a fixture that is only partly set up, for
        // instance with no server yet.
        ASSERT_TRUE(identities.ok()) << identities.error.toStdString();
        // The program's own panel and texts, with German as the user's language.
        ASSERT_TRUE(m_resources.isValid());
        const QString source = QStringLiteral(QM_SOURCE_DIR "/resources/");
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("NewVersionPanel.ui"),
                                m_resources.filePath(QStringLiteral("NewVersionPanel.ui"))));
        QFile strings(source + QStringLiteral("Localizable.strings"));
        ASSERT_TRUE(strings.open(QIODevice::ReadOnly));
        QFile ours(m_resources.filePath(QStringLiteral("Localizable.strings")));
        ASSERT_TRUE(ours.open(QIODevice::WriteOnly));
        // The language is added to a copy in the temporary directory, so the table in the source
        // tree stays untouched. Tests may also remove or replace files there without harm to each
        // other.
        ours.write(strings.readAll() + "\n\"MyLanguage\" = \"de\";\n");
        // Writes are buffered, so the file is closed before the directory is put to use; otherwise
        // a reader could find the table incomplete.
        ours.close();
        platform::ui::Resources::setDirectory(m_resources.path());

        server = std::make_unique<LocalHttpsServer>(*identities.trusted);
        ASSERT_TRUE(server->listen());
        // The client is told to accept exactly the certificate this server presents. A server with
        // another identity is still refused, which a test below relies on.
        HttpsClient::shared().setTrustedCertificatesForTesting({identities.trusted->certificate});
        setHost(server->authority());
        NewVersionPanel::setRunningVersionForTesting(QStringLiteral("3.0"));
        // The clock is the fixed start plus the seconds the scheduler has been advanced, so timers
        // and dates move together: after scheduler.advance(3600) it reads 13:00 instead of 12:00.
        // The lambda captures the fixture, so it must be taken out before the fixture is
        // destroyed.
        NewVersionPanel::setClockForTesting(
            [this] { return clockBase.addMSecs(qint64(scheduler.now() * 1000)); });
        platform::net::setReachabilityForTesting([](const QString &) { return true; });
    }

    void TearDown() override
    {
        // A check still running would go on using the server, the clock and the certificates, so
        // it is brought to its end before any of them is taken away.
        waitForCheck();
        NewVersionPanel::destroySharedInstance();
        // Has to come before the call below. With checking still allowed, that call would start a
        // check or set a new timer instead of dropping the old one.
        oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::AllowVersionChecking), true);
        NewVersionPanel::checkAutomaticallyForNewVersion(); // drops the schedule's timer
        platform::net::setReachabilityForTesting({});
        NewVersionPanel::setClockForTesting({});
        NewVersionPanel::setRunningVersionForTesting({});
        NewVersionPanel::setFetchLimitsForTesting(std::nullopt);
        HttpsClient::shared().setTrustedCertificatesForTesting({});
        server.reset();
        AppFixture::TearDown();
    }

    static void setHost(const QString &host)
    {
        oxel::prefsSetString(oxel::String(host), oxel::settingKey(oxel::keys::UpdateHost), true);
    }
    static QString ignored()
    {
        // Null means that no version is ignored; the tests compare with that to tell it from a
        // stored one.
        return oxel::prefsGetString(oxel::keys::VersionCheckIgnoreVersion).toNSString();
    }

    void serveReply(const QByteArray &body)
    {
        // Routing the same path again replaces the earlier answer, so a test can change what the
        // server says between two checks.
        server->route(QLatin1String(NewVersionPanel::kReplyPath), {200, body});
    }
    void serveNotes(const QString &path, const char *text) { server->route(path, {200, rtfSaying(text)}); }
    QString notesURL(const QString &path) const { return server->url(path).toString(); }
    int replyRequests() const
    {
        // Each request adds an entry to the server's list, so repeated checks are counted one by
        // one.
        return int(server->requests().count(QLatin1String(NewVersionPanel::kReplyPath)));
    }

    // Lets a running check end and what it found (an alert, the start of the panel) happen.
    static void waitForCheck()
    {
        // A failed ASSERT returns from this helper only; it marks the test as failed but does not
        // stop the test body.
        ASSERT_TRUE(
            waitFor(&NewVersionCheckEvents::checkEnded, [] { return !NewVersionPanel::isCheckRunning(); }));
        // The end of the check is signalled before its consequences are carried out. Delivering
        // the posted events here lets a test look at the alerts right after this call.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The end of a check merely starts the panel, so a test that reads the panel calls this after
    // waitForCheck().
    static void waitForPanel() { ASSERT_TRUE(waitFor(&NewVersionCheckEvents::panelShown, panelVisible)); }
    void manualCheck()
    {
        // These flags are the reverse of the automatic check's (true, false). With them the
        // outcome is told in an alert, and an ignored version is offered again.
        NewVersionPanel::checkForNewVersionIfConnected(false, true);
        waitForCheck();
    }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const platform::ui::Alert &alert : alerts)
            titles.append(alert.messageText);
        return titles;
    }

    const testsupport::TestIdentities &identities = testsupport::TestIdentities::shared();
    std::unique_ptr<LocalHttpsServer> server;
    // A fixed moment in UTC keeps the arithmetic of days free of the real date and of daylight
    // saving.
    const QDateTime clockBase = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QTemporaryDir m_resources;
};

} // namespace

TEST_F(UpdateCheck, NewerVersionShowsTheNotesInBetweenInTheUsersLanguageNewestFirst)
{
    // Notes are served for versions that must not be shown as well. If one were picked by mistake,
    // its text would turn up in the view and its path in the server's list, instead of just
    // failing to load.
    serveNotes(QStringLiteral("/3.3de"), "three three");
    serveNotes(QStringLiteral("/3.2de"), "zwei Deutsch");
    serveNotes(QStringLiteral("/3.2en"), "two English");
    serveNotes(QStringLiteral("/3.1en"), "one English");
    serveNotes(QStringLiteral("/3.0en"), "zero English");
    // With 3.0 running and 3.2 as the latest, the notes above 3.0 and up to 3.2 count. That leaves
    // 3.2 and 3.1: 3.3 is beyond the latest, 3.0 is already running, and the entry without a
    // version cannot be placed.
    serveReply(
        replyPlist(QStringLiteral("3.2"), QStringLiteral("https://example.org/download"),
                   {{"3.3", {{QStringLiteral("de"), notesURL(QStringLiteral("/3.3de"))}}},
                    {nullptr, {{QStringLiteral("en"), notesURL(QStringLiteral("/3.1en"))}}},
                    {"3.2",
                     {{QStringLiteral("de"), notesURL(QStringLiteral("/3.2de"))},
                      {QStringLiteral("en"), notesURL(QStringLiteral("/3.2en"))}}},
                    // No German notes, and an address that is not https: the English ones are shown.
                    {"3.1",
                     {{QStringLiteral("de"), QStringLiteral("http://%1/3.1de").arg(server->authority())},
                      {QStringLiteral("en"), notesURL(QStringLiteral("/3.1en"))}}},
                    {"3.0", {{QStringLiteral("en"), notesURL(QStringLiteral("/3.0en"))}}}}));

    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    waitForPanel();
    NewVersionPanel *panel = NewVersionPanel::sharedInstance();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getLatestVersionString(), QStringLiteral("3.2"));
    EXPECT_EQ(panel->getDownloadURL(), QStringLiteral("https://example.org/download"));
    EXPECT_EQ(panel->getReleaseNotesView()->toPlainText(), QStringLiteral("zwei Deutsch\none English\n"));
    // The panel says which version it offers, beside the one that runs.
    const auto *headline = panel->window()->findChild<QLabel *>(QStringLiteral("headlineField"));
    ASSERT_NE(headline, nullptr);
    // The spaces around the number make sure that it stands as a word of its own and is not a
    // piece of a longer version.
    EXPECT_TRUE(headline->text().contains(QStringLiteral(" 3.2 "))) << headline->text().toStdString();
    EXPECT_TRUE(headline->text().contains(QStringLiteral("3.0"))) << headline->text().toStdString();
    // The filter leaves out the request for the update list. What remains shows that each chosen
    // note was fetched once, in the order of display, and that the English text of 3.2 was not
    // fetched beside the German one.
    EXPECT_EQ(server->requests().filter(QStringLiteral("/3.")),
              (QStringList{QStringLiteral("/3.2de"), QStringLiteral("/3.1en")}));
    EXPECT_TRUE(alerts.empty());
    // The manual clock has not moved, so the stored time must equal its start exactly.
    EXPECT_EQ(oxel::lastVersionCheckTime(), clockBase);

    // The menu command is off while the panel shows.
    AppController controller;
    QMainWindow window;
    controller.installMenus(&window);
    platform::ui::ValidatedAction *command = nullptr;
    for (auto *action : window.findChildren<platform::ui::ValidatedAction *>())
        if (action->isCommand(AppController::Command::CheckForNewVersion))
            command = action;
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->validate());

    // A reply that arrives while the panel shows is dropped: the panel keeps what it shows.
    serveReply(replyPlist(QStringLiteral("3.3"), QStringLiteral("https://example.org/other"),
                          {{"3.3", {{QStringLiteral("de"), notesURL(QStringLiteral("/3.3de"))}}}}));
    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    EXPECT_EQ(panel->getLatestVersionString(), QStringLiteral("3.2"));
    EXPECT_EQ(panel->getReleaseNotesView()->toPlainText(), QStringLiteral("zwei Deutsch\none English\n"));
    // The new reply is dropped before its notes are asked for, not merely kept off the screen.
    EXPECT_FALSE(server->requests().contains(QStringLiteral("/3.3de")));

    // Closing the panel is what turns the command on again; validate() is asked anew and reads the
    // present state.
    panel->newVersionRemindLater(nullptr);
    EXPECT_TRUE(command->validate());
}

TEST_F(UpdateCheck, ManualCheckTellsWhatItFoundOrWhyItFailed)
{
    const QString download = QStringLiteral("https://example.org/download");
    const QString upToDate = QStringLiteral("UpToDateTitle");
    const QString failed = QStringLiteral("UpdateCheckFailedTitle");
    // timeStored marks where a check counts as done. Once the reply is read as a dictionary the
    // time is kept, even if the version is missing or the download address is refused. A transport
    // error, a bad status or an unreadable reply leaves it unset. In the second row a comparison
    // as text would put "2.9" above "2.10"; the parts must be compared as numbers. The redirect
    // leads to the same port under another host name, so it is the change of host that is refused
    // and not a dead address.
    const struct {
        const char *name;
        const char *running;
        LocalHttpsServer::Response reply;
        std::optional<FetchLimits> limits;
        QString title;
        QString reason; // empty: no informative text is expected
        bool timeStored;
    } rows[] = {
        {"same version", "3.0", {200, replyPlist(QStringLiteral("3.0"), download)}, {}, upToDate, {}, true},
        {"2.9 is older than 2.10",
         "2.10",
         {200, replyPlist(QStringLiteral("2.9"), download)},
         {},
         upToDate,
         {},
         true},
        {"no latest version",
         "3.0",
         {200, replyPlist({}, download)},
         {},
         failed,
         QStringLiteral("UpdateErrorReply"),
         true},
        {"malformed property list",
         "3.0",
         {200, "<plist><dict><key>LatestVersion</key>"},
         {},
         failed,
         QStringLiteral("UpdateErrorReply"),
         false},
        {"not a dictionary",
         "3.0",
         {200, "<plist version=\"1.0\"><array/></plist>"},
         {},
         failed,
         QStringLiteral("UpdateErrorReply"),
         false},
        {"oversized reply",
         "3.0",
         {200, QByteArray(NewVersionPanel::kMaxReplyBytes + 1, ' '), false},
         {},
         failed,
         QStringLiteral("UpdateErrorTooLarge"),
         false},
        {"slow reply",
         "3.0",
         {200, {}, true, true},
         FetchLimits{std::chrono::milliseconds(150), 4096},
         failed,
         QStringLiteral("UpdateErrorTimeout"),
         false},
        {"no update list there",
         "3.0",
         {404, "missing"},
         {},
         failed,
         QStringLiteral("UpdateErrorStatus"),
         false},
        {"redirect to another host",
         "3.0",
         LocalHttpsServer::redirectTo(QUrl(
             QStringLiteral("https://localhost:%1%2").arg(server->port()).arg(NewVersionPanel::kReplyPath))),
         {},
         failed,
         QStringLiteral("UpdateErrorRedirect"),
         false},
        {"download address over http",
         "3.0",
         {200, replyPlist(QStringLiteral("3.1"), QStringLiteral("http://example.org/download"))},
         {},
         failed,
         QStringLiteral("UpdateErrorDownloadAddress"),
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        alerts.clear();
        // Cleared for each row, so that a valid time afterwards can only come from this row's
        // check.
        oxel::setLastVersionCheckTime({});
        server->route(QLatin1String(NewVersionPanel::kReplyPath), row.reply);
        NewVersionPanel::setRunningVersionForTesting(QString::fromLatin1(row.running));
        // Rows without limits pass an empty optional, which takes back the 150 ms of the slow row;
        // otherwise the rows after it would run under that limit.
        NewVersionPanel::setFetchLimitsForTesting(row.limits);
        manualCheck();
        // This must be an ASSERT, since the lines below read alerts[0].
        ASSERT_EQ(alerts.size(), 1u) << alertTitles().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(alerts[0].messageText, localizedString(row.title));
        if (row.reason.isEmpty()) {
            EXPECT_TRUE(alerts[0].informativeText.isEmpty());
        } else {
            // Only the beginning is compared, because details may follow the localized sentence.
            EXPECT_TRUE(alerts[0].informativeText.startsWith(localizedString(row.reason)))
                << alerts[0].informativeText.toStdString();
        }
        EXPECT_EQ(oxel::lastVersionCheckTime().isValid(), row.timeStored);
        EXPECT_FALSE(panelVisible());
    }
}

TEST_F(UpdateCheck, ServerWithACertificateThatIsNotTrustedIsRefused)
{
    // This server offers version 9.0, so if its certificate were accepted the panel would appear.
    // It uses the fixture's second identity, which was not given to the client.
    LocalHttpsServer stranger(*identities.stranger);
    ASSERT_TRUE(stranger.listen());
    stranger.route(QLatin1String(NewVersionPanel::kReplyPath),
                   {200, replyPlist(QStringLiteral("9.0"), QStringLiteral("https://example.org/download"))});
    setHost(stranger.authority());
    manualCheck();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(
        alerts[0].informativeText.startsWith(localizedString(QStringLiteral("UpdateErrorCertificate"))));
    // The connection is refused during the TLS handshake, before any request is sent, so the
    // server has no path to record.
    EXPECT_TRUE(stranger.requests().isEmpty());
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(oxel::lastVersionCheckTime().isValid());
}

TEST_F(UpdateCheck, AutomaticChecksStaySilentAndAnIgnoredVersionWaitsForTheManualCheck)
{
    serveNotes(QStringLiteral("/3.2en"), "two");
    serveReply(replyPlist(QStringLiteral("3.2"), QStringLiteral("https://example.org/download"),
                          {{"3.2", {{QStringLiteral("en"), notesURL(QStringLiteral("/3.2en"))}}}}));
    oxel::prefsSetString(oxel::String(QStringLiteral("3.2")),
                         oxel::settingKey(oxel::keys::VersionCheckIgnoreVersion), true);

    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    // The ignored version does not even create the panel, which is a stronger check than a hidden
    // window.
    EXPECT_FALSE(NewVersionPanel::hasSharedInstance());
    EXPECT_TRUE(alerts.empty());

    // Failures of automatic checks say nothing either; nor does an unreachable network ask at all.
    server->route(QLatin1String(NewVersionPanel::kReplyPath), {500, "broken"});
    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    platform::net::setReachabilityForTesting([](const QString &) { return false; });
    // The count is taken after the failed check, so the comparison below concerns the unreachable
    // case alone.
    const int asked = replyRequests();
    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    EXPECT_EQ(replyRequests(), asked);
    EXPECT_TRUE(alerts.empty());
    platform::net::setReachabilityForTesting([](const QString &) { return true; });

    // The manual check forgets the ignored version and offers it again.
    serveReply(replyPlist(QStringLiteral("3.2"), QStringLiteral("https://example.org/download"),
                          {{"3.2", {{QStringLiteral("en"), notesURL(QStringLiteral("/3.2en"))}}}}));
    manualCheck();
    waitForPanel();
    // The stored value is removed and not just passed over, so later automatic checks would offer
    // 3.2 again as well.
    EXPECT_TRUE(ignored().isNull());
    EXPECT_EQ(NewVersionPanel::sharedInstance()->getReleaseNotesView()->toPlainText(),
              QStringLiteral("two\n"));

    // A version newer than the ignored one is offered by the automatic check too.
    NewVersionPanel::sharedInstance()->newVersionIgnore(nullptr);
    // Ignoring has just stored 3.2, and 3.3 is above it. This reply has no release notes, so the
    // panel must also open without them.
    serveReply(replyPlist(QStringLiteral("3.3"), QStringLiteral("https://example.org/download")));
    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    waitForPanel();
    EXPECT_EQ(NewVersionPanel::sharedInstance()->getLatestVersionString(), QStringLiteral("3.3"));
}

TEST_F(UpdateCheck, ManualCheckDuringAnAutomaticOneJoinsIt)
{
    serveReply(replyPlist(QStringLiteral("3.0"), QStringLiteral("https://example.org/download")));
    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    // The check has started, but its reply can only arrive through the event loop, which does not
    // run before waitForCheck(). The manual check below is thus certain to meet it halfway.
    ASSERT_TRUE(NewVersionPanel::isCheckRunning());
    AppController controller;
    controller.checkForNewVersion(nullptr);
    waitForCheck();
    EXPECT_EQ(replyRequests(), 1);
    // The automatic check would have stayed silent. The manual one that joined it makes the result
    // known, and in a single alert.
    EXPECT_EQ(alertTitles(), QStringList{localizedString(QStringLiteral("UpToDateTitle"))});
}

TEST_F(UpdateCheck, DailyScheduleChecksWhenADayHasPassedAndWaitsForTheRest)
{
    serveReply(replyPlist(QStringLiteral("3.0"), QStringLiteral("https://example.org/download")));
    const int hour = 3600;
    // A row gives the age of the last check, whether one is due at once, and when the timer must
    // fire. After 10 hours nothing is due and 24 - 10 = 14 hours remain; at exactly 24 hours the
    // check is due. A time in the future counts as due too, or a clock set back by a year would
    // stop the checks for that long.
    const struct {
        const char *name;
        bool allowed;
        std::optional<qint64> lastCheckSecondsAgo; // negative: in the future
        bool checksNow;
        int secondsToNextCheck; // 0: no timer
    } rows[] = {
        {"never checked", true, std::nullopt, true, 24 * hour},
        {"10 hours ago", true, 10 * hour, false, 14 * hour},
        {"exactly a day ago", true, 24 * hour, true, 24 * hour},
        {"30 hours ago", true, 30 * hour, true, 24 * hour},
        {"clock set back: a year ahead", true, -365LL * 24 * hour, true, 24 * hour},
        {"checking switched off", false, 30 * hour, false, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        oxel::prefsSetBool(row.allowed, oxel::settingKey(oxel::keys::AllowVersionChecking), true);
        // Worked out anew for each row, because the rows before it have advanced the scheduler and
        // with it the clock.
        const QDateTime present = clockBase.addMSecs(qint64(scheduler.now() * 1000));
        oxel::setLastVersionCheckTime(row.lastCheckSecondsAgo ? present.addSecs(-*row.lastCheckSecondsAgo)
                                                              : QDateTime());
        const int before = replyRequests();
        NewVersionPanel::checkAutomaticallyForNewVersion();
        // Asked before the event loop runs, so it shows whether the call itself began a check.
        EXPECT_EQ(NewVersionPanel::isCheckRunning(), row.checksNow);
        waitForCheck();
        EXPECT_EQ(replyRequests(), before + (row.checksNow ? 1 : 0));
        if (row.checksNow) {
            EXPECT_EQ(oxel::lastVersionCheckTime(), present);
        }
        if (row.secondsToNextCheck == 0) {
            EXPECT_FALSE(NewVersionPanel::isAutomaticCheckScheduled());
            continue;
        }
        // Stops one second short, then takes the last step, which pins the timer to the second.
        // For the 10-hour row that is 50399 seconds and then 1.
        scheduler.advance(row.secondsToNextCheck - 1);
        EXPECT_FALSE(NewVersionPanel::isCheckRunning()) << "a second early";
        scheduler.advance(1);
        EXPECT_TRUE(NewVersionPanel::isCheckRunning()) << "on time";
        waitForCheck();
        // The timer's check comes on top of the immediate one, so a row that was due at once has
        // two requests and one that had to wait has one.
        EXPECT_EQ(replyRequests(), before + (row.checksNow ? 2 : 1));
        EXPECT_TRUE(NewVersionPanel::isAutomaticCheckScheduled()) << "and again a day later";
    }
    EXPECT_TRUE(alerts.empty());
}

// Only HTTPS is used, and the messages say so: for a server that answers in plain HTTP, and for a
// setting that names a plain-HTTP address (which is never asked). The server's https:// address
// is as good as its host.
TEST_F(UpdateCheck, OnlyHttpsIsUsedAndTheMessagesSaySo)
{
    testsupport::PlainHttpServer plain;
    ASSERT_TRUE(plain.listen());
    const struct {
        const char *name;
        QString host;
        QString reason; // key of the failure's text; empty: the check reaches the update list
        int plainAnswers;
    } rows[] = {
        {"a server without TLS", plain.authority(), QStringLiteral("UpdateErrorNotHttps"), 1},
        {"a plain-HTTP address", QStringLiteral("http://") + server->authority(),
         QStringLiteral("UpdateErrorPlainHttpHost"), 0},
        {"a plain-HTTP address in capitals", QStringLiteral("HTTP://") + plain.authority(),
         QStringLiteral("UpdateErrorPlainHttpHost"), 0},
        {"the server's https address", QStringLiteral("https://") + server->authority() + QStringLiteral("/"),
         QString(), 0},
    };
    serveReply(replyPlist(QStringLiteral("3.0"), QStringLiteral("https://example.org/download")));
    // The number of requests the HTTPS server should have seen so far. It grows only in the row
    // that succeeds, so the failing rows also prove that they did not reach it.
    int asked = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        alerts.clear();
        const int answeredBefore = plain.answered();
        setHost(row.host);
        manualCheck();
        ASSERT_EQ(alerts.size(), 1u);
        if (row.reason.isEmpty()) {
            EXPECT_EQ(alertTitles(), QStringList{localizedString(QStringLiteral("UpToDateTitle"))});
            EXPECT_EQ(replyRequests(), ++asked);
        } else {
            EXPECT_EQ(alertTitles(), QStringList{localizedString(QStringLiteral("UpdateCheckFailedTitle"))});
            EXPECT_TRUE(alerts[0].informativeText.startsWith(localizedString(row.reason)))
                << alerts[0].informativeText.toStdString();
            EXPECT_TRUE(alerts[0].informativeText.contains(QStringLiteral("HTTPS")));
            EXPECT_EQ(replyRequests(), asked) << "nothing is asked of the update server";
        }
        EXPECT_EQ(plain.answered() - answeredBefore, row.plainAnswers);
    }
}

TEST_F(UpdateCheck, WithoutAnUpdateServerNothingIsAskedAndTheMenuSaysSo)
{
    setHost(QString());
    // Blanks, a path, a user name and a query all keep a setting from being taken as a host, and
    // each is handled like an empty one. Nothing is cut off to make it fit.
    for (const char *host : {"", "  ", "example.org/elsewhere", "user@example.org", "example.org?x=1"}) {
        SCOPED_TRACE(host);
        setHost(QString::fromLatin1(host));
        alerts.clear();
        NewVersionPanel::checkAutomaticallyForNewVersion();
        EXPECT_FALSE(NewVersionPanel::isCheckRunning());
        EXPECT_FALSE(NewVersionPanel::isAutomaticCheckScheduled());
        manualCheck();
        // Exactly one alert is expected, so this also shows that the automatic attempt just before
        // said nothing.
        EXPECT_EQ(alertTitles(), QStringList{localizedString(QStringLiteral("NoUpdateServerTitle"))});
    }
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(UpdateCheck, LaunchAndSettingsChangesRestartTheSchedule)
{
    serveReply(replyPlist(QStringLiteral("3.0"), QStringLiteral("https://example.org/download")));
    AppController controller;
    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(NewVersionPanel::isCheckRunning());
    waitForCheck();
    EXPECT_TRUE(NewVersionPanel::isAutomaticCheckScheduled());

    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::AllowVersionChecking), true);
    // The notification makes the running program read the setting again and drop its timer. The
    // request count below stays at 1, so the change does not start a check either.
    platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
    EXPECT_FALSE(NewVersionPanel::isAutomaticCheckScheduled());
    EXPECT_EQ(replyRequests(), 1);
    // The menu command still checks.
    controller.checkForNewVersion(nullptr);
    waitForCheck();
    EXPECT_EQ(replyRequests(), 2);
    EXPECT_EQ(alertTitles(), QStringList{localizedString(QStringLiteral("UpToDateTitle"))});
}

TEST_F(UpdateCheck, PanelButtonsStoreWhatTheySay)
{
    const QString download = QStringLiteral("https://example.org/download/QuillMarigold-3.1.tar.gz");
    serveReply(replyPlist(QStringLiteral("3.1"), download));
    // Just the ignore button stores a version, and just the download button opens an address.
    // After a download the version is not ignored, so it can be offered again.
    const struct {
        const char *button;
        QString ignoredAfter;
        QList<QUrl> openedAfter;
    } rows[] = {
        {"ignoreButton", QStringLiteral("3.1"), {}},
        {"remindLaterButton", QString(), {}},
        {"downloadButton", QString(), {QUrl(download)}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button);
        // Settings and opened addresses are cleared so that a row cannot pass or fail because of
        // the button pressed before it.
        oxel::prefsRemove(oxel::settingKey(oxel::keys::VersionCheckIgnoreVersion), true);
        opened.clear();
        manualCheck();
        waitForPanel();
        QWidget *window = NewVersionPanel::sharedInstance()->window();
        // The buttons are looked up by their object names in the interface file, so renaming one
        // there breaks this test.
        auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(row.button));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->accessibleName().isEmpty());
        // click() runs the button's handler before it returns, so the results can be read without
        // waiting.
        button->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(ignored(), row.ignoredAfter);
        EXPECT_EQ(opened, row.openedAfter);
    }
    EXPECT_FALSE(NewVersionPanel::sharedInstance()->getReleaseNotesView()->accessibleName().isEmpty());
}

TEST_F(UpdateCheck, PanelWhoseInterfaceFileIsMissingBeepsAndIsTriedAgain)
{
    serveReply(replyPlist(QStringLiteral("3.1"), QStringLiteral("https://example.org/download")));
    ASSERT_TRUE(QFile::remove(m_resources.filePath(QStringLiteral("NewVersionPanel.ui"))));
    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    EXPECT_EQ(beeps, 1);
    // No half-built panel may stay behind as the shared one, or the next check would find it and
    // not load the interface file again.
    EXPECT_FALSE(NewVersionPanel::hasSharedInstance());

    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_SOURCE_DIR "/resources/NewVersionPanel.ui"),
                            m_resources.filePath(QStringLiteral("NewVersionPanel.ui"))));
    NewVersionPanel::checkForNewVersionIfConnected(true, false);
    waitForCheck();
    // The wait is itself the check: it fails if the panel does not show once the file is back.
    waitForPanel();
}
