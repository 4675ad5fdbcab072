// The desktop around the program: the notice that the session is ending or the machine is going
// down (the session manager's request to save, logind's shutdown signal, and SIGTERM), opening
// URLs in the user's browser, and starting another application by its command name.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform::ui
{

class Workspace : public QObject
{
    Q_OBJECT
  public:
    static Workspace &shared();

    // Starts listening for the end of the session: SIGTERM (through a self-pipe, so that the
    // notification is delivered on the main loop, never inside the signal handler), logind's
    // PrepareForShutdown on the system bus where there is one, and the session manager's
    // commit-data request. Call once the application object exists; later calls do nothing.
    void watchForPowerOff();

    // Opens an http, https or mailto URL with the desktop's handler; false for any other URL.
    bool openURL(const QUrl &url);
    // Starts the program (a bare command name looked up on PATH, no arguments) detached; false
    // when it cannot be started.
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

  private Q_SLOTS:
    void prepareForShutdown(bool starting);

  private:
    Workspace() = default;
    void readSignalPipe();

    bool m_watching = false;
    std::function<bool(const QUrl &)> m_urlOpener;
    std::function<bool(const QString &)> m_launcher;
};

} // namespace platform::ui
