// The services on the session bus: a well-known name and one object whose two methods carry a
// pasteboard as a dictionary of type → bytes. Failures travel as errors of the program's own
// names with the services' texts as their messages.
#pragma once

#include "app/QuillMarigoldServices.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPointer>

namespace servicesbus
{
inline const QString serviceName = QStringLiteral("org.example.QuillMarigold");
inline const QString objectPath = QStringLiteral("/org/example/QuillMarigold/Services");
inline const QString interfaceName = QStringLiteral("org.example.QuillMarigold.Services");
// The error name for each of the services' error texts.
QString errorNameOf(const QString &errorText);
// Makes a{say} known to the bus layer; every user of the interface calls it first.
void registerTypes();
} // namespace servicesbus

class ServicesBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.QuillMarigold.Services")
  public:
    explicit ServicesBusObject(QuillMarigoldServices *services, QObject *parent = nullptr);

    // Puts the object and the name on the bus; false when either is taken (another instance of
    // the program provides the services then).
    bool registerOn(QDBusConnection bus);

  public Q_SLOTS:
    Q_SCRIPTABLE void NewEntry(const ServicePasteboard &pasteboard);
    Q_SCRIPTABLE ServicePasteboard ReplaceWithContents(const ServicePasteboard &pasteboard);

  private:
    QPointer<QuillMarigoldServices> m_services;
};
