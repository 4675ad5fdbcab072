// The update check and its panel. At most once a day while "AllowVersionChecking" is on, and on
// demand from the menu, the update list is fetched over HTTPS from the update host (the
// "UpdateHost" setting, "host" or "host:port"; empty by default, and then nothing is checked); when
// it names a version newer than the running one that the user has not chosen to ignore, the panel
// shows the release notes of every version in between, with Ignore, Remind later and Download.
//
// Everything runs on the main thread; the network part is asynchronous, so no step waits for it.
#pragma once

#include "app/UpdateReply.h"
#include "platform/net/HttpsClient.h"
#include "platform/ui/SharedPanel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

// What the check does, for the menu's validation and for tests.
class NewVersionCheckEvents : public QObject
{
    Q_OBJECT
  Q_SIGNALS:
    // A check is over; what it found (an alert, the panel) follows on a later pass of the main loop.
    void checkEnded();
    // The panel came to the front with all its notes in place.
    void panelShown();
};

class NewVersionPanel : public QObject
{
    Q_OBJECT
  public:
    static constexpr const char *kReplyPath = "/versioncheckQuillMarigold.plist";
    static constexpr int kCheckIntervalSeconds = 86400;
    static constexpr qint64 kMaxReplyBytes = 256 * 1024;
    static constexpr qint64 kMaxNotesBytes = 2 * 1024 * 1024;
    // Release notes shown at most: a reply listing more versions is cut there.
    static constexpr int kMaxReleaseNotes = 50;
    // The most of a version string the panel shows.
    static constexpr int kMaxShownVersionLength = 40;

    // The shared panel, made (with its interface file) on first use; null when the file failed to load.
    static NewVersionPanel *sharedInstance();
    static bool hasSharedInstance();
    // Drops the panel and its window (at the end of the run and between tests).
    static void destroySharedInstance();

    // The automatic schedule: checks when the last check is a day old (or unknown, or in the future),
    // then waits for the rest of the day. Sent at launch and after every settings change.
    static void checkAutomaticallyForNewVersion();
    // Starts a check unless one runs (the running one then ends under these flags). The automatic
    // schedule asks (true, false), the menu (false, true).
    static void checkForNewVersionIfConnected(bool ifConnected, bool informIfUpToDate);
    static bool isCheckRunning();
    // Whether the schedule's timer is waiting.
    static bool isAutomaticCheckScheduled();
    // Stores the present moment as "LastVersionCheckTime".
    static void saveCheckingTime();
    static void prepareForNewVersionOnMainThread(const UpdateReply &reply);
    // The alert telling that the running version is the newest.
    static void upToDate();

    // The update list's address on the update host; invalid when no update host is set or the
    // setting is not a host (with an optional port) or that host's https:// address.
    static QUrl replyURL();
    // Whether the setting "UpdateHost" names a plain-HTTP address, which is never asked.
    static bool updateHostIsPlainHttp();
    // The version the running program calls itself.
    static QString runningVersion();

    static NewVersionCheckEvents &events();

    // Test seams: the present moment, the running version, the limits of every fetch (nullopt
    // restores the program's own).
    static void setClockForTesting(std::function<QDateTime()> clock);
    static void setRunningVersionForTesting(const QString &version);
    static void setFetchLimitsForTesting(std::optional<platform::net::FetchLimits> limits);

    // The panel's window: the window of the release notes view.
    QWidget *window() const;
    QTextEdit *getReleaseNotesView() const { return m_releaseNotesView; }
    QString getDownloadURL() const { return m_downloadUrl; }
    QString getLatestVersionString() const { return m_latestVersionString; }

    // Fills the panel from the reply (fetching the notes) and then shows it; a reply that arrives while
    // the panel shows or is being filled is dropped.
    void prepareForNewVersion(const UpdateReply &reply);
    // Brings the panel's window to the front as the key window.
    void newVersionFound();

  public Q_SLOTS:
    void newVersionIgnore(QObject *sender);
    void newVersionRemindLater(QObject *sender);
    void newVersionDownload(QObject *sender);

  private:
    friend class platform::ui::SharedPanel<NewVersionPanel>;
    NewVersionPanel() = default;
    ~NewVersionPanel() override;
    bool loadInterface();
    void fetchNextNotes();
    void notesArrived(const platform::net::FetchResult &result);

    QPointer<QTextEdit> m_releaseNotesView;
    QString m_downloadUrl;
    QString m_latestVersionString;

    platform::ui::OwnedWindow<QWidget> m_window;
    // Addresses still to fetch, one list (the user's language, then English) per version.
    std::deque<QList<QUrl>> m_pendingNotes;
    bool m_preparing = false;
};
