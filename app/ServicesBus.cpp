#include "app/ServicesBus.h"

#include <QDBusMetaType>

namespace servicesbus
{

QString errorNameOf(const QString &errorText)
{
    if (errorText == serviceerrors::noDocument)
        return QStringLiteral("org.example.QuillMarigold.Error.NoDocument");
    if (errorText == serviceerrors::documentLocked)
        return QStringLiteral("org.example.QuillMarigold.Error.DocumentLocked");
    if (errorText == serviceerrors::notFound)
        return QStringLiteral("org.example.QuillMarigold.Error.NotFound");
    if (errorText == serviceerrors::tooLarge)
        return QStringLiteral("org.example.QuillMarigold.Error.TooLarge");
    return QStringLiteral("org.example.QuillMarigold.Error.Failed");
}

void registerTypes()
{
    static const bool registered = [] {
        // The slots name the type by its alias; the bus layer looks them up by that name.
        qRegisterMetaType<ServicePasteboard>("ServicePasteboard");
        qDBusRegisterMetaType<ServicePasteboard>();
        return true;
    }();
    (void)registered;
}

} // namespace servicesbus

ServicesBusObject::ServicesBusObject(QuillMarigoldServices *services, QObject *parent)
    : QObject(parent), m_services(services)
{
    servicesbus::registerTypes();
}

bool ServicesBusObject::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(servicesbus::objectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(servicesbus::serviceName)) {
        bus.unregisterObject(servicesbus::objectPath);
        return false;
    }
    return true;
}

void ServicesBusObject::NewEntry(const ServicePasteboard &pasteboard)
{
    QString error;
    if (m_services)
        m_services->serviceNewEntry(pasteboard, QString(), &error);
    else
        error = serviceerrors::noDocument;
    if (!error.isEmpty())
        sendErrorReply(servicesbus::errorNameOf(error), error);
}

ServicePasteboard ServicesBusObject::ReplaceWithContents(const ServicePasteboard &pasteboard)
{
    QString error;
    ServicePasteboard reply = pasteboard;
    if (m_services)
        m_services->serviceReplaceWithContents(reply, QString(), &error);
    else
        error = serviceerrors::noDocument;
    if (!error.isEmpty()) {
        sendErrorReply(servicesbus::errorNameOf(error), error);
        return {};
    }
    return reply;
}
