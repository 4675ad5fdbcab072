/*
 * Runs calls for a receiver later, through one scheduler at a time: the one built on QTimer, or a
 * replacement installed for tests. The free functions forward to whichever is in use, so an id has
 * meaning only for the scheduler that issued it. ManualScheduler keeps its entries in a list and
 * runs them inside advance(), earliest first. performOnMainQueue() goes round both and posts to
 * Qt's event queue.
 */
#include "platform/ui/RunLoop.h"

#include <QDateTime>

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform::ui
{

namespace
{

class EventLoopScheduler : public Scheduler
{
  public:
    DelayedCallId schedule(QObject *receiver, double seconds, std::function<void()> call) override
    {
        if (!receiver)
            return 0;
        const DelayedCallId id = m_nextId++;
        // Parented to the receiver, so that a destroyed receiver takes its timers along.
        auto *timer = new QTimer(receiver);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // Fitted to the int milliseconds of QTimer: 0.25 s gives 250, a negative, infinite or NaN
        // delay gives 0, and 1e7 s is cut to INT_MAX, about 24.8 days.
        const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, double(INT_MAX)) : 0.0;
        timer->setInterval(int(std::llround(ms)));
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, call = std::move(call)] {
            // The id is forgotten before the call runs, so within the call it is no longer pending
            // and cancelling it answers false. The timer is still emitting its signal here, hence
            // deleteLater() and not delete.
            m_timers.remove(id);
            timer->deleteLater();
            call();
        });
        m_timers.insert(id, timer);
        timer->start();
        return id;
    }

    bool cancel(DelayedCallId id) override
    {
        const QPointer<QTimer> timer = m_timers.take(id);
        if (!timer)
            return false;
        timer->stop();
        timer->deleteLater();
        return true;
    }

    void cancelAll(const QObject *receiver) override
    {
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            // A null pointer is left behind when a receiver is destroyed with its timers; such
            // entries are cleared out here, whichever receiver was asked for.
            if (!*it || (*it)->parent() == receiver) {
                if (*it) {
                    (*it)->stop();
                    (*it)->deleteLater();
                }
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
    }

    bool isPending(DelayedCallId id) const override
    {
        const QPointer<QTimer> timer = m_timers.value(id);
        return timer && timer->isActive();
    }

  private:
    QHash<DelayedCallId, QPointer<QTimer>> m_timers;
    DelayedCallId m_nextId = 1;
};

Scheduler *&installedScheduler()
{
    // Handed out by reference, so that the same function serves to read the replacement and to set
    // it.
    static Scheduler *scheduler = nullptr;
    return scheduler;
}

Scheduler &scheduler()
{
    // Never destroyed: objects that cancel their calls in their destructors may go after the
    // static objects at exit.
    static auto *eventLoop = new EventLoopScheduler;
    return installedScheduler() ? *installedScheduler() : *eventLoop;
}

} // namespace

double Scheduler::now() const
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double currentTime()
{
    return scheduler().now();
}

DelayedCallId performAfterDelay(QObject *receiver, double seconds, std::function<void()> call)
{
    return scheduler().schedule(receiver, seconds, std::move(call));
}

bool cancelDelayedCall(DelayedCallId id)
{
    return id != 0 && scheduler().cancel(id);
}

void cancelDelayedCalls(const QObject *receiver)
{
    scheduler().cancelAll(receiver);
}

bool isDelayedCallPending(DelayedCallId id)
{
    return id != 0 && scheduler().isPending(id);
}

void performOnMainQueue(QObject *receiver, std::function<void()> call)
{
    if (!receiver)
        return;
    // A queued call to a receiver is dropped by Qt when the receiver is deleted before it runs.
    QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}

void setSchedulerForTesting(Scheduler *replacement)
{
    installedScheduler() = replacement;
}

// --- manual scheduler ---------------------------------------------------------------------------

struct ManualScheduler::Entry {
    DelayedCallId id;
    double due;
    QPointer<QObject> receiver;
    // The plain address lets cancelAll() match entries even after the QPointer has turned null; it
    // is compared, never followed.
    const QObject *receiverAddress;
    std::function<void()> call;
};

DelayedCallId ManualScheduler::schedule(QObject *receiver, double seconds, std::function<void()> call)
{
    if (!receiver)
        return 0;
    const double delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    auto entry =
        std::make_shared<Entry>(Entry{m_nextId++, m_now + delay, receiver, receiver, std::move(call)});
    m_entries.push_back(entry);
    return entry->id;
}

bool ManualScheduler::cancel(DelayedCallId id)
{
    const auto before = m_entries.size();
    std::erase_if(m_entries, [id](const auto &e) { return e->id == id; });
    return m_entries.size() != before;
}

void ManualScheduler::cancelAll(const QObject *receiver)
{
    std::erase_if(m_entries, [receiver](const auto &e) { return e->receiverAddress == receiver; });
}

bool ManualScheduler::isPending(DelayedCallId id) const
{
    // An entry whose receiver has died may still be in the list until the next advance(), so being
    // listed is not enough to be pending.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [id](const auto &e) { return e->id == id && e->receiver; });
}

std::size_t ManualScheduler::pendingCount() const
{
    return std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return bool(e->receiver); });
}

void ManualScheduler::advance(double seconds)
{
    const double end = m_now + std::max(seconds, 0.0);
    for (;;) {
        // Repeated on each round because the call just run may have destroyed other receivers.
        std::erase_if(m_entries, [](const auto &e) { return !e->receiver; });
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
            return a->due < b->due || (a->due == b->due && a->id < b->id);
        });
        if (next == m_entries.end() || (*next)->due > end)
            break;
        const std::shared_ptr<Entry> entry = *next;
        // Taken out before it runs, as the call may schedule or cancel and so change the list; the
        // shared pointer keeps the entry alive meanwhile.
        m_entries.erase(next);
        // The clock stands at the call's due time while it runs, so new delays count from there.
        // With calls due at 1 and 2, advance(3) from 0 runs the first; if that schedules 0.5 s,
        // the new one is due at 1.5 and runs before the one at 2.
        m_now = std::max(m_now, entry->due);
        entry->call();
    }
    m_now = end;
}

} // namespace platform::ui
