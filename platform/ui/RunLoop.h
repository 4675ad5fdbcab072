// Work for a later pass of the main loop: calls after a delay (cancellable, like one-shot timers)
// and calls "on the main queue" (the next pass). Each call has a receiver; a receiver that is
// destroyed first takes its pending calls with it.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui
{

using DelayedCallId = std::uint64_t; // 0 is never a call

// Where delayed calls are kept. The default runs them on the Qt event loop; tests install a manual
// one and move its clock themselves.
class Scheduler
{
  public:
    virtual ~Scheduler() = default;
    virtual DelayedCallId schedule(QObject *receiver, double seconds, std::function<void()> call) = 0;
    virtual bool cancel(DelayedCallId id) = 0;
    virtual void cancelAll(const QObject *receiver) = 0;
    virtual bool isPending(DelayedCallId id) const = 0;
    // The wall clock, in seconds: it goes on while the machine sleeps, when timers do not.
    virtual double now() const;
};

// Runs call on the main loop seconds from now (0: on a later pass), unless cancelled or the
// receiver is gone by then.
DelayedCallId performAfterDelay(QObject *receiver, double seconds, std::function<void()> call);
// True when the call was still pending.
bool cancelDelayedCall(DelayedCallId id);
void cancelDelayedCalls(const QObject *receiver);
bool isDelayedCallPending(DelayedCallId id);
// The installed scheduler's wall clock in seconds (seconds since the epoch on the event loop's).
double currentTime();

// Runs call on a later pass of the main loop, never inside the caller; dropped when the receiver
// is destroyed first. Not routed through the scheduler: it stands for "now".
void performOnMainQueue(QObject *receiver, std::function<void()> call);

// Test seam: installs a scheduler (null restores the event loop's). The caller keeps ownership.
void setSchedulerForTesting(Scheduler *scheduler);

// A scheduler with a clock of its own: nothing runs until advance() moves the clock past a call's
// time. Calls due at the same moment run in the order they were scheduled.
class ManualScheduler : public Scheduler
{
  public:
    DelayedCallId schedule(QObject *receiver, double seconds, std::function<void()> call) override;
    bool cancel(DelayedCallId id) override;
    void cancelAll(const QObject *receiver) override;
    bool isPending(DelayedCallId id) const override;

    // Moves the clock forward, running every call that falls due on the way (also those that the
    // calls themselves schedule within the interval).
    void advance(double seconds);
    // The timers' clock, plus what sleep() added to the wall clock.
    double now() const override { return m_now + m_slept; }
    // The machine sleeps: the wall clock moves on, but no call falls due on the way; the next
    // advance() runs what is due by the timers' own clock.
    void sleep(double seconds) { m_slept += seconds; }
    std::size_t pendingCount() const;

  private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> m_entries;
    double m_now = 0;
    double m_slept = 0;
    DelayedCallId m_nextId = 1;
};

} // namespace platform::ui
