/*
 * Keeps a list of registrations and calls the handlers that match a posted name and object, one
 * after another inside post(). Removal only marks a registration; sweep() erases the marked ones
 * and those whose observer has died, and waits until no post is running. The snapshot in post()
 * shares its registration objects with the list, so a mark set by one handler is seen before the
 * next is called.
 */
#include "platform/ui/NotificationCenter.h"

#include <algorithm>

namespace platform::ui
{

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed, as the document controller: observers that unregister in their destructors
    // may go after the static objects at exit.
    static auto *center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(QObject *observer, const QString &name,
                                                          const QObject *object, Handler handler)
{
    auto registration = std::make_shared<Registration>();
    registration->token = m_nextToken++;
    registration->observer = observer;
    // Kept beside the QPointer, which turns null when the observer is destroyed: an address with a
    // null pointer means a dead observer, while two nulls mean a registration made without an
    // observer, which stays live.
    registration->observerAddress = observer;
    registration->name = name;
    registration->object = object;
    registration->handler = std::move(handler);
    m_registrations.push_back(registration);
    return registration->token;
}

void NotificationCenter::removeObserver(Token token)
{
    for (auto &r : m_registrations)
        if (r->token == token)
            r->removed = true;
    sweep();
}

void NotificationCenter::removeObserver(const QObject *observer)
{
    removeObserver(observer, QString(), nullptr);
}

void NotificationCenter::removeObserver(const QObject *observer, const QString &name, const QObject *object)
{
    for (auto &r : m_registrations)
        if (r->observerAddress == observer && (name.isEmpty() || r->name == name) &&
            (!object || r->object == object))
            r->removed = true;
    sweep();
}

void NotificationCenter::post(const QString &name, const QObject *object, const QVariantMap &userInfo)
{
    const Notification notification{name, object, userInfo};
    // A copy of the list: handlers may add and remove registrations while we walk it.
    const auto snapshot = m_registrations;
    // Counts nested posts: a handler that posts again raises it to 2, so the inner sweep() leaves
    // the list alone and the outermost post does the erasing.
    ++m_posting;
    for (const auto &r : snapshot) {
        if (r->removed || (r->observerAddress && !r->observer))
            continue;
        if (!r->name.isEmpty() && r->name != name)
            continue;
        if (r->object && r->object != object)
            continue;
        const Handler handler = r->handler; // survives the registration's removal during the call
        handler(notification);
    }
    --m_posting;
    sweep();
}

std::size_t NotificationCenter::observerCount() const
{
    return std::count_if(m_registrations.begin(), m_registrations.end(),
                         [](const auto &r) { return !r->removed && !(r->observerAddress && !r->observer); });
}

void NotificationCenter::sweep()
{
    if (m_posting > 0)
        return;
    std::erase_if(m_registrations,
                  [](const auto &r) { return r->removed || (r->observerAddress && !r->observer); });
}

} // namespace platform::ui
