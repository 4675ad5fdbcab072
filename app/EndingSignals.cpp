/*
 * Turns an ending signal into an ordinary callback: the handler writes one byte, the notifier sees
 * the pipe become readable, and readSignal() takes the byte out and runs the callback. The pipe
 * and the busy flag are global because a signal handler is given no object to find them through.
 */
#include "app/EndingSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
// Set on the main thread while a signal is handled; read by the handler on any thread.
std::atomic<bool> g_handling{false};

extern "C" void onEndingSignal(int signalNumber)
{
    if (g_handling.load()) {
        // The first one is taking too long for whoever sent this one.
        ::_exit(128 + signalNumber);
    }
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

EndingSignals::EndingSignals(std::function<void(int)> handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // The pipe outlives the object and serves later instances. Being non-blocking, it cannot stall
    // the handler when full. If it cannot be made, isInstalled() answers false.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndingSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : endingSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

EndingSignals::~EndingSignals()
{
    if (!m_notifier)
        return;
    for (const int signalNumber : endingSignals)
        std::signal(signalNumber, SIG_DFL);
}

void EndingSignals::readSignal()
{
    unsigned char byte = 0;
    if (::read(g_pipe[0], &byte, 1) != 1)
        return;
    g_handling = true;
    if (m_handler)
        m_handler(int(byte));
    g_handling = false;
}
