/*
 * Carries out the command-line forms by sending one pasteboard request to the running program over
 * the session bus. A new entry takes its text from standard input, else from the clipboard, and is
 * refused here when empty or too large; a lookup sends the name instead. The reply, or the error
 * it carries, decides the exit status and what is printed.
 */
#include "app/ServiceCommands.h"

#include "app/ServicesBus.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{

// A caller waits this long for the program, which may have to start first.
constexpr int callTimeoutMs = 60000;

void say(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fputc('\n', to);
}

// Up to one byte more than a new entry may hold, so that a larger text is told apart. A pipe hands
// its data over in pieces: read until its end.
QByteArray readStandardInput()
{
    // A terminal counts as no input, so the command goes on to the clipboard and does not wait for
    // typing.
    if (::isatty(STDIN_FILENO))
        return {};
    QByteArray text;
    char buffer[65536];
    // A text of exactly 524288 bytes still gets one more read, which shows whether anything
    // follows. With pieces of up to 65536 bytes the result stays within 589824 bytes, however long
    // the input is.
    while (text.size() <= QuillMarigoldServices::maximumTextSize) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error ends the loop like the end of input, and the bytes read so far are kept.
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    return text;
}

int report(const QDBusError &error)
{
    say(stderr,
        QStringLiteral("quillmarigold: %1").arg(error.message().isEmpty() ? error.name() : error.message()));
    return 1;
}

} // namespace

int runServiceCommand(const CommandLine &line, int argc, char **argv)
{
    const bool newEntry = line.action == CommandLine::Action::NewEntry;

    // The clipboard needs the window system; the lookup does not.
    std::unique_ptr<QCoreApplication> application;
    QByteArray text;
    if (newEntry) {
        text = readStandardInput();
        // An empty pipe also falls back to the clipboard. The application object made here is kept
        // for the bus call below, since a process may have only one.
        if (text.isEmpty()) {
            auto gui = std::make_unique<QGuiApplication>(argc, argv);
            text = QGuiApplication::clipboard()->text().toUtf8();
            application = std::move(gui);
        }
        if (text.isEmpty()) {
            say(stderr, QStringLiteral("quillmarigold: no text on standard input or the clipboard"));
            return 1;
        }
        if (text.size() > QuillMarigoldServices::maximumTextSize) {
            say(stderr, QStringLiteral("quillmarigold: the text is too large"));
            return 1;
        }
    } else {
        text = line.lookupName.toUtf8();
    }
    if (!application)
        application = std::make_unique<QCoreApplication>(argc, argv);

    // Must come before the request is wrapped in a QVariant, or the bus layer could not marshal
    // it.
    servicesbus::registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(stderr, QStringLiteral("quillmarigold: no session bus"));
        return 1;
    }
    QDBusInterface services(servicesbus::serviceName, servicesbus::objectPath, servicesbus::interfaceName,
                            bus);
    services.setTimeout(callTimeoutMs);
    const ServicePasteboard request{{servicetypes::string, text}};
    if (newEntry) {
        const QDBusMessage reply = services.call(QStringLiteral("NewEntry"), QVariant::fromValue(request));
        if (reply.type() == QDBusMessage::ErrorMessage)
            return report(QDBusError(reply));
        return 0;
    }
    const QDBusReply<ServicePasteboard> reply =
        services.call(QStringLiteral("ReplaceWithContents"), QVariant::fromValue(request));
    // Also true when the reply holds something other than a pasteboard.
    if (!reply.isValid())
        return report(reply.error());
    const QByteArray contents = reply.value().value(servicetypes::string);
    std::fwrite(contents.constData(), 1, size_t(contents.size()), stdout);
    // An entry without text prints just a newline.
    if (!contents.endsWith('\n'))
        std::fputc('\n', stdout);
    return 0;
}
