// The services on the session bus: a well-known name and one object whose two methods carry a
// pasteboard as a dictionary of type → bytes. Failures travel as errors of the program's own
// names with the services' texts as their messages.
#pragma once

#include "app/QuillMarigoldServices.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace servicesbus
{
inline const QString serviceName = QStringLiteral("org.example.QuillMarigold");
inline const QString objectPath = QStringLiteral("/org/example/QuillMarigold/Services");
inline const QString interfaceName = QStringLiteral("org.example.QuillMarigold.Services");
// The program as a whole, under the desktop's interface for single-instance programs: the running
// program opens files handed to it and comes to the front.
inline const QString applicationPath = QStringLiteral("/org/example/QuillMarigold");
inline const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
// The D-Bus error name for each of the services' error names.
QString errorNameOf(const QString &serviceErrorName);
// Makes a{say} known to the bus layer; every user of the interface calls it first.
void registerTypes();

// A launch that found the program running in this session: asks it to open the files (or, without
// any, to come to the front) and answers the launch's exit status (0 handed over; 1 with the reason
// on standard error).
int handOver(QDBusConnection bus, const QStringList &files);
} // namespace servicesbus

// Work that waits until the program has finished starting (its first document shows), then runs in
// the order it came.
class HeldUntilReady
{
  public:
    explicit HeldUntilReady(bool ready) : m_ready(ready) {}
    void run(std::function<void()> work);
    void setReady();
    bool isReady() const { return m_ready; }

  private:
    bool m_ready;
    std::vector<std::function<void()>> m_held;
};

class ServicesBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.QuillMarigold.Services")
  public:
    explicit ServicesBusObject(QuillMarigoldServices *services, QObject *parent = nullptr);

    // Puts the object and the name on the bus; false when either is taken (another instance of
    // the program provides the services then).
    bool registerOn(QDBusConnection bus);
    void unregisterFrom(QDBusConnection bus);

    // Calls are answered at once unless held: a program the bus started for a call answers about
    // the document it shows once started, not about the moment before its window exists.
    void holdCallsUntilReady() { m_gate = HeldUntilReady(false); }
    void answerHeldCalls() { m_gate.setReady(); }

  public Q_SLOTS:
    // The bus interface's method names, which callers spell as they are.
    // NOLINTBEGIN(readability-identifier-naming)
    Q_SCRIPTABLE void NewEntry(const ServicePasteboard &pasteboard);
    Q_SCRIPTABLE ServicePasteboard ReplaceWithContents(const ServicePasteboard &pasteboard);
    // NOLINTEND(readability-identifier-naming)

  private:
    using Service = std::function<void(QuillMarigoldServices &services, ServicePasteboard &pasteboard,
                                       QString *errorName)>;
    void answer(const ServicePasteboard &pasteboard, Service service, bool givesPasteboard);

    QPointer<QuillMarigoldServices> m_services;
    HeldUntilReady m_gate{true};
};

// The running program's side of the hand-over. Requests are answered at once and carried out once
// the program has finished starting.
class ApplicationBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
  public:
    // open hears the local files of an Open request; activate an Activate request.
    ApplicationBusObject(std::function<void(const QStringList &files)> open, std::function<void()> activate,
                         QObject *parent = nullptr);

    bool registerOn(QDBusConnection bus);
    void unregisterFrom(QDBusConnection bus);
    void setReady() { m_gate.setReady(); }

  public Q_SLOTS:
    // The bus interface's method names, as the desktop calls them.
    // NOLINTBEGIN(readability-identifier-naming)
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    // The program offers no actions of its own through the bus.
    Q_SCRIPTABLE void ActivateAction(const QString &name, const QVariantList &parameter,
                                     const QVariantMap &platformData);
    // NOLINTEND(readability-identifier-naming)

  private:
    std::function<void(const QStringList &)> m_open;
    std::function<void()> m_activate;
    HeldUntilReady m_gate{false};
};
