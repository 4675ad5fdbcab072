/*
 * Runs the update check from schedule or menu to the finished panel. A check passes through
 * checkForNewVersionIfConnected(), the fetch and replyArrived(), which queues a failure alert, an
 * up-to-date alert or the panel for a later pass of the main loop. The panel then fetches its
 * release notes one at a time, with fetchNextNotes() and notesArrived() calling each other until
 * the list is empty, and only then shows itself. The check's flags, timer and test overrides live
 * in one process-wide CheckState, while the texts and pending addresses belong to the shared
 * panel.
 */
#include "app/NewVersionPanel.h"

#include "base/BundleInfo.h"
#include "base/CFObject.h"
#include "base/Log.h"
#include "base/Prefs.h"
#include "platform/cf/Values.h"
#include "platform/net/Reachability.h"
#include "platform/text/RichText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/SharedPanel.h"
#include "platform/ui/Workspace.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>

using platform::net::FetchLimits;
using platform::net::FetchResult;
using platform::net::FetchStatus;
using platform::ui::localizedString;

namespace
{

using Shared = platform::ui::SharedPanel<NewVersionPanel>;

// The class-level state of the check. Everything here is touched on the main thread only.
struct CheckState {
    // Receiver of the schedule's timer and of the fetches' answers.
    QObject owner;
    NewVersionCheckEvents events;
    platform::ui::DelayedCallId timer = 0;
    bool running = false;
    bool testReachability = false;
    // Read when the result is known, not when the check starts, so a menu request made during an
    // automatic check still gets its answer shown.
    bool informIfUpToDate = false;
    std::function<QDateTime()> clock;
    // Empty means the bundle's own version is used.
    QString runningVersion;
    std::optional<FetchLimits> limits;
};

CheckState &state()
{
    // Made on first use (after the application object) and kept to the end of the process.
    static CheckState *s = new CheckState;
    return *s;
}

QDateTime now()
{
    return state().clock ? state().clock() : QDateTime::currentDateTimeUtc();
}

// Limits set for testing replace the whole structure, so maxBytes has no effect while they are in
// place.
FetchLimits limitsFor(qint64 maxBytes)
{
    if (state().limits)
        return *state().limits;
    FetchLimits limits;
    limits.maxBytes = maxBytes;
    return limits;
}

QString ignoredVersion()
{
    return oxel::prefsGetString(oxel::keys::VersionCheckIgnoreVersion).toNSString();
}

void showFailure(const QString &reasonKey, const QString &detail = QString())
{
    platform::ui::Alert alert;
    alert.style = platform::ui::Alert::Style::Warning;
    alert.messageText = localizedString(QStringLiteral("UpdateCheckFailedTitle"));
    alert.informativeText = localizedString(reasonKey);
    if (!detail.isEmpty())
        alert.informativeText += QStringLiteral("\n\n") + detail;
    alert.addButton(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

// Tells a manual check's failure on a later pass of the main loop, as its other results are told.
void reportFailure(const QString &reasonKey, const QString &detail = QString())
{
    // An automatic check fails silently. The flag is tested here, before queueing, so a later
    // change to it does not withdraw an alert already on its way.
    if (!state().informIfUpToDate)
        return;
    platform::ui::performOnMainQueue(&state().owner, [reasonKey, detail] { showFailure(reasonKey, detail); });
}

QString reasonKeyOf(FetchStatus status)
{
    switch (status) {
    case FetchStatus::Timeout:
        return QStringLiteral("UpdateErrorTimeout");
    case FetchStatus::TooLarge:
        return QStringLiteral("UpdateErrorTooLarge");
    case FetchStatus::Certificate:
        return QStringLiteral("UpdateErrorCertificate");
    case FetchStatus::NotHttps:
        return QStringLiteral("UpdateErrorNotHttps");
    case FetchStatus::Redirect:
        return QStringLiteral("UpdateErrorRedirect");
    case FetchStatus::HttpStatus:
        return QStringLiteral("UpdateErrorStatus");
    // These have no text of their own and share the general network message. They are listed
    // instead of covered by a default label, so that a compiler can point out a status added
    // later.
    case FetchStatus::Ok:
    case FetchStatus::InvalidAddress:
    case FetchStatus::Network:
    case FetchStatus::Cancelled:
        break;
    }
    return QStringLiteral("UpdateErrorNetwork");
}

// Every path out of a started check must come through here, or running stays set and later checks
// are refused. The flag is cleared before the signal, so that a slot asking isCheckRunning()
// already gets false.
void endCheck()
{
    state().running = false;
    Q_EMIT state().events.checkEnded();
}

void replyArrived(const FetchResult &result)
{
    if (!result.ok()) {
        // Nothing was learnt: the last check time stays, so the schedule tries again.
        reportFailure(reasonKeyOf(result.status),
                      result.status == FetchStatus::Network ? result.errorText : QString());
        endCheck();
        return;
    }
    const std::optional<UpdateReply> reply = parseUpdateReply(result.body);
    if (!reply) {
        reportFailure(QStringLiteral("UpdateErrorReply"));
        endCheck();
        return;
    }
    const QString running = NewVersionPanel::runningVersion();
    const QString latest = reply->latestVersion;
    const QString ignored = ignoredVersion();
    // Any reply that could be parsed counts as a check, even one that is rejected below for an
    // empty version or an unsuitable download address. The automatic schedule then leaves the
    // server alone for a day.
    NewVersionPanel::saveCheckingTime();

    // An ignored version silences itself and older ones only. With 1.2 running and 1.3 ignored, a
    // latest version of 1.3 is not offered, but 1.4 is.
    if (latest.isEmpty()) {
        reportFailure(QStringLiteral("UpdateErrorReply"));
    } else if ((ignored.isEmpty() || compareVersions(ignored, latest) < 0) &&
               compareVersions(running, latest) < 0) {
        // Download opens this address in the browser: only https is offered.
        if (platform::net::isHttpsAddress(QUrl(reply->latestDownloadURL, QUrl::StrictMode))) {
            // The lambda takes its own copy, because the local reply is gone by the time the main
            // loop runs it.
            platform::ui::performOnMainQueue(&state().owner, [found = *reply] {
                NewVersionPanel::prepareForNewVersionOnMainThread(found);
            });
        } else {
            reportFailure(QStringLiteral("UpdateErrorDownloadAddress"));
        }
    } else if (state().informIfUpToDate) {
        platform::ui::performOnMainQueue(&state().owner, [] { NewVersionPanel::upToDate(); });
    }
    endCheck();
}

// The body of a check: asks whether the host can be reached when the flags say so, then fetches
// the update list; replyArrived() goes on from there.
void checkForNewVersionThread()
{
    const QUrl url = NewVersionPanel::replyURL();
    // An unreachable host ends the check without a message and without storing the time, so the
    // check remains due.
    if (state().testReachability && !platform::net::mayReachHost(url.host())) {
        endCheck();
        return;
    }
    platform::net::Fetch *fetch =
        platform::net::HttpsClient::shared().get(url, limitsFor(NewVersionPanel::kMaxReplyBytes));
    QObject::connect(fetch, &platform::net::Fetch::finished, &state().owner, &replyArrived);
}

} // namespace

// --- class level --------------------------------------------------------------------------------

NewVersionPanel *NewVersionPanel::sharedInstance()
{
    return Shared::instance(&NewVersionPanel::loadInterface,
                            [] { oxel::logMessage("Failed to load NewVersionPanel.nib"); });
}

bool NewVersionPanel::hasSharedInstance()
{
    return Shared::existing() != nullptr;
}

void NewVersionPanel::destroySharedInstance()
{
    Shared::destroy();
}

NewVersionCheckEvents &NewVersionPanel::events()
{
    return state().events;
}

namespace
{

const QLatin1String kHttpsPrefix("https://");

QString updateHostSetting()
{
    return oxel::prefsGetString(oxel::keys::UpdateHost).toNSString().trimmed();
}

} // namespace

bool NewVersionPanel::updateHostIsPlainHttp()
{
    return updateHostSetting().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QUrl NewVersionPanel::replyURL()
{
    QString host = updateHostSetting();
    // The address of the server itself is as good as its host: the scheme is always https.
    if (host.startsWith(kHttpsPrefix, Qt::CaseInsensitive)) {
        host = host.mid(kHttpsPrefix.size());
        if (host.endsWith(QLatin1Char('/')))
            host.chop(1);
    }
    if (host.isEmpty())
        return {};
    // The path is compared after parsing because the setting is pasted in as text: "myhost/sub"
    // would give "/sub" followed by kReplyPath, which differs from kReplyPath and yields an
    // invalid address.
    const QUrl url(QStringLiteral("https://") + host + QLatin1String(kReplyPath), QUrl::StrictMode);
    // Anything beyond a host and a port (a path, a user, a query) would move the request elsewhere.
    if (!platform::net::isHttpsAddress(url) || url.path() != QLatin1String(kReplyPath) || url.hasQuery() ||
        url.hasFragment())
        return {};
    return url;
}

QString NewVersionPanel::runningVersion()
{
    return state().runningVersion.isEmpty() ? bundleShortVersionString() : state().runningVersion;
}

void NewVersionPanel::checkAutomaticallyForNewVersion()
{
    CheckState &s = state();
    // The schedule is the owner's only delayed call.
    platform::ui::cancelDelayedCalls(&s.owner);
    // Cleared before the early returns, so that a schedule switched off leaves no old timer id
    // behind.
    s.timer = 0;
    if (!oxel::prefsGetBool(oxel::keys::AllowVersionChecking))
        return;
    // Without an update server there is nothing to ask, now or later.
    if (!replyURL().isValid())
        return;

    const QDateTime present = now();
    const QDateTime last = oxel::lastVersionCheckTime();
    qint64 elapsed = last.isValid() ? last.secsTo(present) : 0;
    // A last check in the future means the clock was set back: it cannot tell when the next check is
    // due, so it counts as due now rather than postponing the checks by however far it lies ahead.
    if (!last.isValid() || elapsed < 0 || elapsed >= kCheckIntervalSeconds) {
        checkForNewVersionIfConnected(true, false);
        // The wait starts anew from this moment, whether or not the check just started succeeds.
        // After a failure, the timer therefore tries again a day later.
        elapsed = 0;
    }
    // At most one day: the wait always fits a timer.
    s.timer = platform::ui::performAfterDelay(&s.owner, double(kCheckIntervalSeconds - elapsed),
                                              [] { checkAutomaticallyForNewVersion(); });
}

void NewVersionPanel::checkForNewVersionIfConnected(bool ifConnected, bool informIfUpToDate)
{
    CheckState &s = state();
    // Both flags are stored before the test for a running check, which is how they reach a check
    // already under way.
    s.testReachability = ifConnected;
    s.informIfUpToDate = informIfUpToDate;
    // Whoever asks by hand is told of a newer version even after ignoring it earlier, so the
    // stored choice is dropped.
    if (informIfUpToDate)
        oxel::prefsRemove(oxel::settingKey(oxel::keys::VersionCheckIgnoreVersion), true);
    if (s.running)
        return;
    if (!replyURL().isValid()) {
        // These alerts run at once rather than being queued, since no check has started and
        // checkEnded() will not follow. An automatic check without a usable host says nothing.
        if (informIfUpToDate && updateHostIsPlainHttp()) {
            showFailure(QStringLiteral("UpdateErrorPlainHttpHost"));
        } else if (informIfUpToDate) {
            platform::ui::Alert alert;
            alert.style = platform::ui::Alert::Style::Informational;
            alert.messageText = localizedString(QStringLiteral("NoUpdateServerTitle"));
            alert.informativeText = localizedString(QStringLiteral("NoUpdateServerMessage"));
            alert.addButton(localizedString(QStringLiteral("OK")));
            alert.runModal();
        }
        return;
    }
    // Must be set before the call: an unreachable host ends the check inside it, and setting the
    // flag afterwards would leave it on for good.
    s.running = true;
    checkForNewVersionThread();
}

bool NewVersionPanel::isCheckRunning()
{
    return state().running;
}

bool NewVersionPanel::isAutomaticCheckScheduled()
{
    return platform::ui::isDelayedCallPending(state().timer);
}

void NewVersionPanel::saveCheckingTime()
{
    oxel::setLastVersionCheckTime(now());
}

void NewVersionPanel::prepareForNewVersionOnMainThread(const UpdateReply &reply)
{
    // Without a loaded interface there is nothing to fill, and the reply is dropped.
    if (NewVersionPanel *panel = sharedInstance())
        panel->prepareForNewVersion(reply);
}

void NewVersionPanel::upToDate()
{
    platform::ui::Alert alert;
    alert.style = platform::ui::Alert::Style::Informational;
    alert.messageText = localizedString(QStringLiteral("UpToDateTitle"));
    alert.addButton(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

void NewVersionPanel::setClockForTesting(std::function<QDateTime()> clock)
{
    state().clock = std::move(clock);
}

void NewVersionPanel::setRunningVersionForTesting(const QString &version)
{
    state().runningVersion = version;
}

void NewVersionPanel::setFetchLimitsForTesting(std::optional<FetchLimits> limits)
{
    state().limits = limits;
}

// --- the panel ----------------------------------------------------------------------------------

NewVersionPanel::~NewVersionPanel() = default;

bool NewVersionPanel::loadInterface()
{
    // Holds the widgets until every outlet has been found, so that a failed load deletes them and
    // leaves the panel's members unset.
    std::unique_ptr<QWidget> root(platform::ui::InterfaceLoader::load(QStringLiteral("NewVersionPanel")));
    auto *view = platform::ui::outlet<QTextEdit>(root.get(), QStringLiteral("releaseNotesView"));
    const struct {
        const char *name;
        void (NewVersionPanel::*action)(QObject *);
    } buttons[] = {{"ignoreButton", &NewVersionPanel::newVersionIgnore},
                   {"remindLaterButton", &NewVersionPanel::newVersionRemindLater},
                   {"downloadButton", &NewVersionPanel::newVersionDownload}};
    QList<QAbstractButton *> found;
    for (const auto &button : buttons)
        found.append(platform::ui::outlet<QAbstractButton>(root.get(), QString::fromLatin1(button.name)));
    if (!view || found.contains(nullptr))
        return false;
    m_window.reset(root.release());
    m_releaseNotesView = view;
    // found was filled in the order of buttons, so index i names the same button in both. The
    // lambda copies the action because the table is local to this function.
    for (qsizetype i = 0; i < found.size(); ++i) {
        QAbstractButton *button = found.at(i);
        connect(button, &QAbstractButton::clicked, this,
                [this, button, action = buttons[i].action] { (this->*action)(button); });
    }

    m_window->setWindowFlag(Qt::Window);
    m_window->adjustSize();
    // The size fitted to the contents becomes the lower bound, so the user can enlarge the window
    // but not squeeze its controls.
    m_window->setMinimumSize(m_window->size());
    // Subtracting the window's own centre turns the screen's centre into a top-left corner: for an
    // available area of 1920 by 1040 at the origin and a window of 600 by 400, that is (660, 320).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    return true;
}

QWidget *NewVersionPanel::window() const
{
    // The view pointer is a QPointer and turns null when the view is deleted, so callers must
    // expect null here.
    return m_releaseNotesView ? m_releaseNotesView->window() : nullptr;
}

void NewVersionPanel::prepareForNewVersion(const UpdateReply &reply)
{
    if (!window() || window()->isVisible() || m_preparing)
        return;
    const QString running = runningVersion();
    // Kept in members because the buttons use them long after the reply is gone.
    m_latestVersionString = reply.latestVersion;
    m_downloadUrl = reply.latestDownloadURL;
    if (running.isEmpty() || m_latestVersionString.isEmpty() || m_downloadUrl.isEmpty())
        return;

    if (auto *headline = platform::ui::outlet<QLabel>(m_window, QStringLiteral("headlineField"))) {
        // The version comes from the server: shown as plain text, and never longer than a line.
        const oxel::String format(localizedString(QStringLiteral("NewVersionHeadline")));
        // The format receives the new version first and the running one second; a translation of
        // the headline has to fit that order.
        const platform::cf::StringRef text = platform::cf::stringCreateWithFormat(
            format.stringRef(), oxel::String(m_latestVersionString.left(kMaxShownVersionLength)).stringRef(),
            oxel::String(running.left(kMaxShownVersionLength)).stringRef());
        if (text)
            headline->setText(oxel::String(text).toNSString());
    }
    // The panel is reused, so the text and addresses of an earlier reply must go first.
    m_releaseNotesView->clear();
    m_pendingNotes.clear();
    const QString language = localizedString(QStringLiteral("MyLanguage"));
    for (const ReleaseNotesEntry &entry : reply.releaseNotes) {
        if (entry.version.isEmpty())
            continue;
        // The loop relies on the list running from newest to oldest, since it stops at the first
        // version that is not newer than the running one. With 1.2 running and 1.4 the latest, the
        // list 1.5, 1.4, 1.3, 1.2, 1.1 skips 1.5, keeps 1.4 and 1.3, and stops at 1.2.
        if (compareVersions(entry.version, m_latestVersionString) > 0)
            continue;
        if (compareVersions(entry.version, running) <= 0 &&
            compareVersions(entry.version, m_latestVersionString) != 0)
            break;
        if (m_pendingNotes.size() >= std::size_t(kMaxReleaseNotes))
            break;
        QList<QUrl> addresses;
        QStringList codes{language};
        // Avoids asking for the same English notes twice when English is the user's language.
        if (language != QLatin1String("en"))
            codes.append(QStringLiteral("en"));
        for (const QString &code : codes) {
            // Notes are fetched only over https; any other address is passed over.
            const QUrl address(entry.addresses.value(code), QUrl::StrictMode);
            if (platform::net::isHttpsAddress(address))
                addresses.append(address);
        }
        // Added even when no address was usable: the empty list counts towards kMaxReleaseNotes
        // and is discarded by fetchNextNotes().
        m_pendingNotes.push_back(addresses);
    }
    // Set before the call, which clears it again at once when there is nothing to fetch.
    m_preparing = true;
    fetchNextNotes();
}

void NewVersionPanel::fetchNextNotes()
{
    // An empty list at the front means that its version had no usable address or that all of them
    // failed.
    while (!m_pendingNotes.empty() && m_pendingNotes.front().isEmpty())
        m_pendingNotes.pop_front();
    if (m_pendingNotes.empty()) {
        m_preparing = false;
        // Brings the view back to the top, where the notes of the newest version stand.
        m_releaseNotesView->moveCursor(QTextCursor::Start);
        platform::ui::performOnMainQueue(this, [this] { newVersionFound(); });
        return;
    }
    // Taking the address out leaves the next language as the fallback. With German and English
    // listed, a failed German fetch leaves English at the front; a successful one removes the
    // whole list, so English is not fetched.
    const QUrl address = m_pendingNotes.front().takeFirst();
    platform::net::Fetch *fetch =
        platform::net::HttpsClient::shared().get(address, limitsFor(kMaxNotesBytes));
    connect(fetch, &platform::net::Fetch::finished, this, &NewVersionPanel::notesArrived);
}

void NewVersionPanel::notesArrived(const FetchResult &result)
{
    // Notes that cannot be fetched or read are tried in English, then left out; the panel still shows.
    if (result.ok() && platform::text::appendRtf(result.body, *m_releaseNotesView->document()))
        m_pendingNotes.pop_front();
    // Only one fetch is under way at a time, which keeps the notes in the order of the list
    // however long each takes.
    fetchNextNotes();
}

void NewVersionPanel::newVersionFound()
{
    // This call was queued, and the window may have gone in the meantime.
    QWidget *panel = window();
    if (!panel)
        return;
    panel->show();
    panel->raise();
    panel->activateWindow();
    Q_EMIT state().events.panelShown();
}

void NewVersionPanel::newVersionIgnore(QObject *)
{
    // Later checks compare against this version, so the panel stays away until a newer one is
    // listed or the user checks from the menu.
    oxel::prefsSetString(oxel::String(m_latestVersionString),
                         oxel::settingKey(oxel::keys::VersionCheckIgnoreVersion), true);
    window()->close();
}

void NewVersionPanel::newVersionRemindLater(QObject *)
{
    // Nothing is stored, so the next check that finds this version offers it again.
    window()->close();
}

void NewVersionPanel::newVersionDownload(QObject *)
{
    // Tested again at the moment of use, because prepareForNewVersion() requires only that the
    // address is not empty.
    const QUrl address(m_downloadUrl, QUrl::StrictMode);
    if (platform::net::isHttpsAddress(address))
        platform::ui::Workspace::shared().openURL(address);
    else
        platform::ui::beep();
    window()->close();
}
