/*
 * Gathers the signs that the session is ending into signals of one shared object, and passes URLs
 * and program names to the desktop. Termination signals cross from the handler to the main loop as
 * bytes through a socket pair, logind's notice comes over D-Bus, and the session manager's request
 * is answered while its own signal is still being delivered. The logind lock is held from
 * watchForPowerOff until releaseShutdownLock, so a shutdown waits for that call, up to logind's
 * own limit.
 */
#include "platform/ui/Workspace.h"

#include "platform/ui/DefaultApplication.h"
#include "platform/ui/Resources.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QProcess>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ui
{

namespace
{

int g_signalFds[2] = {-1, -1};
// Set on the main thread while a signal is handled; read by the handler on whichever thread.
std::atomic<bool> g_handlingSignal{false};

// SIGTERM is 15 on Linux, so a second one during handling exits with 143, the status a shell
// reports for a process killed by it. _exit skips destructors and atexit handlers, which must not
// run inside a signal handler.
extern "C" void onTerminationSignal(int signalNumber)
{
    // The first one is taking too long for whoever sent this one.
    if (g_handlingSignal.load())
        ::_exit(128 + signalNumber);
    // write may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe work here: the signal's number for the main loop to pick up.
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
    errno = saved;
}

class SessionManagerRequest : public SessionEndRequest
{
  public:
    explicit SessionManagerRequest(QSessionManager &manager) : m_manager(manager) {}
    ~SessionManagerRequest() override
    {
        if (m_interacting)
            m_manager.release();
    }
    bool allowsInteraction() override
    {
        // Once leave is granted the manager is not asked again; after a refusal the next call asks
        // anew. The destructor hands a granted leave back.
        m_interacting = m_interacting || m_manager.allowsInteraction();
        return m_interacting;
    }
    void cancel() override { m_manager.cancel(); }

  private:
    QSessionManager &m_manager;
    bool m_interacting = false;
};

} // namespace

Workspace &Workspace::shared()
{
    // Never deleted, so no destructor runs during static teardown, when the application object may
    // already be gone.
    static Workspace *workspace = new Workspace;
    return *workspace;
}

void Workspace::watchForPowerOff()
{
    if (m_watching)
        return;
    m_watching = true;

    watchForTerminationSignals();

    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected())
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"),
                       this, SLOT(prepareForShutdown(bool)));
    takeShutdownLock();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &manager) {
                // The manager must be answered before its signal returns, hence the direct
                // connection. With no receiver for sessionEnding, willPowerOff is queued and goes
                // out after that return.
                if (isSignalConnected(QMetaMethod::fromSignal(&Workspace::sessionEnding))) {
                    SessionManagerRequest request(manager);
                    Q_EMIT sessionEnding(request);
                } else {
                    QMetaObject::invokeMethod(this, &Workspace::willPowerOff, Qt::QueuedConnection);
                }
            },
            Qt::DirectConnection);
    }
}

void Workspace::watchForTerminationSignals()
{
    if (m_watchingSignals)
        return;
    m_watchingSignals = true;
    // Pair and notifier stand before the handlers are installed, so a handler finds a valid
    // descriptor; without a pair the signals keep the action they had. Non-blocking ends keep a
    // full buffer from stalling the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalFds) == 0) {
        auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Workspace::readSignalPipe);
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A closed terminal, Ctrl+C and kill end the program without a question (nobody may be
        // there to answer one).
        for (const int signal : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(signal, &action, nullptr);
    }
}

void Workspace::takeShutdownLock()
{
    if (m_shutdownLock.isValid())
        return;
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QGuiApplication::applicationDisplayName()
         << localizedString(QStringLiteral("Saving open documents")) << QStringLiteral("delay");
    // Blocks for two seconds at most. On failure the lock stays invalid and the program runs on,
    // without holding up a shutdown.
    const QDBusReply<QDBusUnixFileDescriptor> reply = system.call(call, QDBus::Block, 2000);
    if (reply.isValid())
        m_shutdownLock = reply.value();
}

void Workspace::releaseShutdownLock()
{
    // Closing our copy of the descriptor is what lets logind go on.
    m_shutdownLock = QDBusUnixFileDescriptor();
}

void Workspace::readSignalPipe()
{
    unsigned char byte = 0;
    // One byte per activation: the notifier fires again while more are waiting, so two signals
    // that came before this read are reported one after the other.
    if (::read(g_signalFds[1], &byte, 1) != 1)
        return;
    g_handlingSignal = true;
    Q_EMIT terminationSignal(int(byte));
    g_handlingSignal = false;
}

void Workspace::prepareForShutdown(bool starting)
{
    if (starting)
        Q_EMIT willPowerOff();
    else
        takeShutdownLock(); // the shutdown was called off: the next one waits for us again
}

bool Workspace::openURL(const QUrl &url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto")};
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()))
        return false;
    if ((url.scheme() != QLatin1String("mailto")) && url.host().isEmpty())
        return false;
    return m_urlOpener ? m_urlOpener(url) : QDesktopServices::openUrl(url);
}

bool Workspace::launchApplication(const QString &command)
{
    // A bare name only: no path, no arguments, nothing a shell would read.
    if (command.isEmpty() || command.contains(QLatin1Char('/')) || command.contains(QLatin1Char(' ')))
        return false;
    if (m_launcher)
        return m_launcher(command);
    if (command.endsWith(QLatin1String(".desktop")))
        return launchDesktopEntry(command);
    // With the separate, empty argument list, command is taken as one program name and is not
    // split.
    return QProcess::startDetached(command, {});
}

} // namespace platform::ui
