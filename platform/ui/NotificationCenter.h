// Named notifications between parts of the program that do not know each other: a poster names
// the notification and optionally an object; observers choose a name (or all) and an object (or any).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui
{

struct Notification {
    QString name;
    const QObject *object = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter
{
  public:
    using Handler = std::function<void(const Notification &)>;
    using Token = std::uint64_t;

    static NotificationCenter &defaultCenter();

    // Observes name (empty: every name) from object (null: any object). The observer is the owner
    // of the registration: it goes when the observer is destroyed or removed.
    Token addObserver(QObject *observer, const QString &name, const QObject *object, Handler handler);
    void removeObserver(Token token);
    // Every registration of the observer.
    void removeObserver(const QObject *observer);
    // The observer's registrations for name (empty: all names) and object (null: any object).
    void removeObserver(const QObject *observer, const QString &name, const QObject *object);

    // Delivers synchronously, in the order the observers were added. An observer removed while the
    // notification is being delivered (also by itself, or by the handler of another) is not called
    // afterwards; one added meanwhile is called from the next post on.
    void post(const QString &name, const QObject *object = nullptr, const QVariantMap &userInfo = {});

    std::size_t observerCount() const;

  private:
    struct Registration {
        Token token;
        QPointer<QObject> observer;
        const QObject *observerAddress;
        QString name;
        const QObject *object;
        Handler handler;
        bool removed = false;
    };
    void sweep();

    std::vector<std::shared_ptr<Registration>> m_registrations;
    Token m_nextToken = 1;
    int m_posting = 0;
};

} // namespace platform::ui
