// The desktop around the program: the notice that the session is ending or the machine is going
// down (the session manager's request to save, logind's shutdown signal, and SIGTERM), opening
// URLs in the user's browser, and starting another application by its command name.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform::ui
{

// The session manager's request to save before the session ends, as the program answers it.
class SessionEndRequest
{
  public:
    virtual ~SessionEndRequest() = default;
    // Asks leave to talk to the user; while it is granted the session manager waits for the answer.
    virtual bool allowsInteraction() = 0;
    // Asks the session manager to stop the logout.
    virtual void cancel() = 0;
};

class Workspace : public QObject
{
    Q_OBJECT
  public:
    static Workspace &shared();

    // Starts listening for the end of the session: SIGTERM, SIGHUP and SIGINT (through a
    // self-pipe, so that terminationSignal is delivered on the main loop, in whichever loop runs
    // there, never inside the signal handler; a second one while the first is handled ends the
    // process at once), logind's PrepareForShutdown on the system bus where there is one (holding a delay
    // lock, so that the machine waits while documents are saved), and the session manager's
    // commit-data request. Call once the application object exists; later calls do nothing.
    void watchForPowerOff();
    // The signals' part of it alone (watchForPowerOff includes it); later calls do nothing.
    void watchForTerminationSignals();
    // Lets a shutdown that waits for the program go ahead (the program has done what it could);
    // the lock is taken again when the shutdown is called off.
    void releaseShutdownLock();

    // Opens an http, https or mailto URL with the desktop's handler; false for any other URL.
    bool openURL(const QUrl &url);
    // Starts the program detached: a desktop entry's id (ending in ".desktop") as its entry says,
    // else a bare command name looked up on PATH, no arguments; false when it cannot be started.
    bool launchApplication(const QString &command);

    // Test seams: what openURL and launchApplication do once the argument was accepted.
    void setURLOpenerForTesting(std::function<bool(const QUrl &)> opener) { m_urlOpener = std::move(opener); }
    void setLauncherForTesting(std::function<bool(const QString &)> launcher)
    {
        m_launcher = std::move(launcher);
    }

  Q_SIGNALS:
    // The session or the machine is going down; the program should quit in an orderly way.
    void willPowerOff();
    // SIGTERM, SIGHUP or SIGINT came: the program should end now, asking nothing.
    void terminationSignal(int signalNumber);
    // The session manager asks the program to save before the session ends. Delivered directly:
    // a receiver answers the request before it returns. Without a receiver, willPowerOff follows.
    void sessionEnding(platform::ui::SessionEndRequest &request);

  private Q_SLOTS:
    void prepareForShutdown(bool starting);

  private:
    Workspace() = default;
    void readSignalPipe();
    void takeShutdownLock();

    QDBusUnixFileDescriptor m_shutdownLock;
    bool m_watching = false;
    bool m_watchingSignals = false;
    std::function<bool(const QUrl &)> m_urlOpener;
    std::function<bool(const QString &)> m_launcher;
};

} // namespace platform::ui
