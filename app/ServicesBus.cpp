/*
 * Connects the program to the session bus in both directions. A second launch uses handOver to
 * pass its files to the running program, while the two bus objects receive calls there and pass
 * them through a HeldUntilReady gate, which keeps work until startup is over. ServicesBusObject
 * delays its reply until the service has run, so a held caller keeps waiting; ApplicationBusObject
 * lets its caller go first and does the work from the event loop.
 */
#include "app/ServicesBus.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace servicesbus
{

// The general failure text and any text not listed here both become Failed, so a caller gets a
// valid error name in every case.
QString errorNameOf(const QString &serviceErrorName)
{
    if (serviceErrorName == serviceerrors::noDocument)
        return QStringLiteral("org.example.QuillMarigold.Error.NoDocument");
    if (serviceErrorName == serviceerrors::documentLocked)
        return QStringLiteral("org.example.QuillMarigold.Error.DocumentLocked");
    if (serviceErrorName == serviceerrors::notFound)
        return QStringLiteral("org.example.QuillMarigold.Error.NotFound");
    if (serviceErrorName == serviceerrors::tooLarge)
        return QStringLiteral("org.example.QuillMarigold.Error.TooLarge");
    return QStringLiteral("org.example.QuillMarigold.Error.Failed");
}

void registerTypes()
{
    // The static's initializer runs once, on the first call, so repeated calls cost nothing.
    static const bool registered = [] {
        // The slots name the type by its alias; the bus layer looks them up by that name.
        qRegisterMetaType<ServicePasteboard>("ServicePasteboard");
        qDBusRegisterMetaType<ServicePasteboard>();
        return true;
    }();
    (void)registered;
}

int handOver(QDBusConnection bus, const QStringList &files)
{
    QDBusMessage call;
    if (files.isEmpty()) {
        call = QDBusMessage::createMethodCall(serviceName, applicationPath, applicationInterface,
                                              QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        // The running program has a working folder of its own: it gets whole paths.
        QStringList uris;
        for (const QString &file : files)
            uris.append(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded));
        call = QDBusMessage::createMethodCall(serviceName, applicationPath, applicationInterface,
                                              QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    // Blocks until the answer or a bus timeout; a timeout arrives as an error message and so ends
    // in status 1.
    const QDBusMessage reply = bus.call(call);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return 0;
    const QByteArray reason = reply.errorMessage().toLocal8Bit();
    std::fprintf(stderr, "quillmarigold: the program running in this session did not answer: %s\n",
                 reason.constData());
    return 1;
}

} // namespace servicesbus

// After setReady the work runs inside this call; before it, the work is stored and the call
// returns at once.
void HeldUntilReady::run(std::function<void()> work)
{
    if (m_ready)
        work();
    else
        m_held.push_back(std::move(work));
}

void HeldUntilReady::setReady()
{
    if (m_ready)
        return;
    // Set before the held work runs, so work that calls run again is carried out on the spot,
    // ahead of later held items. The swap keeps the list being walked out of reach of such calls.
    m_ready = true;
    // Work run now may hold nothing new: it runs at once.
    std::vector<std::function<void()>> held;
    held.swap(m_held);
    for (std::function<void()> &work : held)
        work();
}

// The services are not owned: m_services is a QPointer and turns null when they are destroyed.
ServicesBusObject::ServicesBusObject(QuillMarigoldServices *services, QObject *parent)
    : QObject(parent), m_services(services)
{
    servicesbus::registerTypes();
}

bool ServicesBusObject::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    // The object goes up before the name, so a caller who finds the name also finds the object. If
    // the name is refused, the object is taken down again and nothing stays half registered.
    if (!bus.registerObject(servicesbus::objectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(servicesbus::serviceName)) {
        bus.unregisterObject(servicesbus::objectPath);
        return false;
    }
    return true;
}

// Takes things down in the reverse order of registerOn, so the name never stands without its
// object.
void ServicesBusObject::unregisterFrom(QDBusConnection bus)
{
    bus.unregisterService(servicesbus::serviceName);
    bus.unregisterObject(servicesbus::objectPath);
}

void ServicesBusObject::NewEntry(const ServicePasteboard &pasteboard)
{
    answer(
        pasteboard,
        [](QuillMarigoldServices &services, ServicePasteboard &request, QString *errorName) {
            services.serviceNewEntry(request, QString(), errorName);
        },
        false);
}

ServicePasteboard ServicesBusObject::ReplaceWithContents(const ServicePasteboard &pasteboard)
{
    answer(
        pasteboard,
        [](QuillMarigoldServices &services, ServicePasteboard &request, QString *errorName) {
            services.serviceReplaceWithContents(request, QString(), errorName);
        },
        true);
    return {}; // the reply goes out on its own
}

// Shared path of both methods. The call message and the connection are copied because QDBusContext
// offers them only while the slot runs, and held work may run long after.
void ServicesBusObject::answer(const ServicePasteboard &pasteboard, Service service, bool givesPasteboard)
{
    // Stops Qt from sending the slot's own return value, which is why ReplaceWithContents can
    // return an empty pasteboard.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    m_gate.run([this, call, bus, pasteboard, service = std::move(service), givesPasteboard]() mutable {
        QString errorName;
        // The service edits this copy in place, so a request's types stay in the reply unless the
        // service removes them.
        ServicePasteboard reply = pasteboard;
        // Tested when the work runs, not when the call came, since the services may go away while
        // a call is held.
        if (m_services)
            service(*m_services, reply, &errorName);
        else
            errorName = serviceerrors::noDocument;
        if (!errorName.isEmpty())
            bus.send(call.createErrorReply(servicesbus::errorNameOf(errorName), errorName));
        else if (givesPasteboard)
            bus.send(call.createReply(QVariant::fromValue(reply)));
        else
            bus.send(call.createReply());
    });
}

ApplicationBusObject::ApplicationBusObject(std::function<void(const QStringList &)> open,
                                           std::function<void()> activate, QObject *parent)
    : QObject(parent), m_open(std::move(open)), m_activate(std::move(activate))
{
}

// Exports the object alone; the well-known name is claimed by ServicesBusObject::registerOn.
bool ApplicationBusObject::registerOn(QDBusConnection bus)
{
    return bus.isConnected() &&
           bus.registerObject(servicesbus::applicationPath, this, QDBusConnection::ExportScriptableSlots);
}

void ApplicationBusObject::unregisterFrom(QDBusConnection bus)
{
    bus.unregisterObject(servicesbus::applicationPath);
}

void ApplicationBusObject::Activate(const QVariantMap &)
{
    // Queued: the caller's answer never waits on a question the program may ask meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { m_gate.run([this] { m_activate(); }); }, Qt::QueuedConnection);
}

void ApplicationBusObject::Open(const QStringList &uris, const QVariantMap &)
{
    QStringList files;
    for (const QString &uri : uris) {
        const QUrl url(uri);
        // Other addresses are dropped silently: a request with one local file and one web address
        // opens the file, and only a request with no local file is refused.
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    if (files.isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Only local files can be opened."));
        return;
    }
    // The list is captured by value because the slot's arguments are gone when the queued call
    // runs.
    QMetaObject::invokeMethod(
        this, [this, files] { m_gate.run([this, files] { m_open(files); }); }, Qt::QueuedConnection);
}

// Refuses whatever the name, so a caller gets a clear error and not silence.
void ApplicationBusObject::ActivateAction(const QString &name, const QVariantList &, const QVariantMap &)
{
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("There is no action “%1”.").arg(name));
}
