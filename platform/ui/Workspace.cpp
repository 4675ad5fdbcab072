#include "platform/ui/Workspace.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QSessionManager>
#include <QSocketNotifier>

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

extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // Only async-signal-safe work here: one byte for the main loop to pick up.
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
    errno = saved;
}

} // namespace

Workspace &Workspace::shared()
{
    static Workspace *workspace = new Workspace;
    return *workspace;
}

void Workspace::watchForPowerOff()
{
    if (m_watching)
        return;
    m_watching = true;

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalFds) == 0) {
        auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Workspace::readSignalPipe);
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }

    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected())
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"),
                       this, SLOT(prepareForShutdown(bool)));

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
            // Answered after the request returns, so that the session manager is not kept waiting
            // for the documents' own checks.
            QMetaObject::invokeMethod(this, &Workspace::willPowerOff, Qt::QueuedConnection);
        });
    }
}

void Workspace::readSignalPipe()
{
    char buffer[64];
    bool any = false;
    while (::read(g_signalFds[1], buffer, sizeof buffer) > 0)
        any = true;
    if (any)
        Q_EMIT willPowerOff();
}

void Workspace::prepareForShutdown(bool starting)
{
    if (starting)
        Q_EMIT willPowerOff();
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
    return m_launcher ? m_launcher(command) : QProcess::startDetached(command, {});
}

} // namespace platform::ui
