// Notification delivery and removal during delivery; delayed calls, their cancelling, and calls on
// the main queue that outlive their receiver.
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/RunLoop.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace platform::ui;

namespace
{

// Made before any test touches the notification centre or the scheduler, so destroyed after them
// if they were ordinary statics: its destructor unregisters as a document's timers and observers
// do at exit. The sanitizer build reports any use of a destroyed centre or scheduler here.
struct UnregistersAtExit {
    // Null until the last test of this file sets it, so a run that leaves that test out hands null
    // to both calls below.
    QObject *receiver = nullptr;
    ~UnregistersAtExit()
    {
        cancelDelayedCalls(receiver);
        NotificationCenter::defaultCenter().removeObserver(receiver);
    }
} g_unregistersAtExit;

} // namespace

TEST(NotificationCenter, DeliversByNameAndObject)
{
    // A centre of the test's own, so observers registered elsewhere in the process cannot add to
    // what is heard.
    NotificationCenter center;
    QObject observer, sender, other;
    QStringList heard;
    // A null object matches any sender and an empty name any notification. The three registrations
    // thus differ: A from anyone, A from one sender, and everything.
    center.addObserver(&observer, QStringLiteral("A"), nullptr, [&](const Notification &n) {
        heard << QStringLiteral("A-any:") + n.userInfo.value(QStringLiteral("v")).toString();
    });
    center.addObserver(&observer, QStringLiteral("A"), &sender,
                       [&](const Notification &) { heard << "A-sender"; });
    center.addObserver(&observer, QString(), nullptr,
                       [&](const Notification &n) { heard << "all:" + n.name; });

    center.post(QStringLiteral("A"), &other, {{QStringLiteral("v"), 1}});
    center.post(QStringLiteral("A"), &sender);
    center.post(QStringLiteral("B"));
    // Observers are called in the order they registered. A from other reaches the first and third;
    // A from sender reaches all three, with nothing after "A-any:" because no user info was
    // posted; B reaches the third alone.
    EXPECT_EQ(heard, (QStringList{"A-any:1", "all:A", "A-any:", "A-sender", "all:A", "all:B"}));

    heard.clear();
    // The null object matches here too, so this also removes the registration for A from sender.
    // The one without a name is not covered by the name A and stays.
    center.removeObserver(&observer, QStringLiteral("A"), nullptr);
    center.post(QStringLiteral("A"), &sender);
    EXPECT_EQ(heard, QStringList{"all:A"});
}

TEST(NotificationCenter, RemovalDuringDeliveryIsSafe)
{
    NotificationCenter center;
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    auto third = std::make_unique<QObject>();
    QStringList heard;
    // The first removes itself and destroys the third; the second adds a new observer.
    center.addObserver(first.get(), QStringLiteral("N"), nullptr, [&](const Notification &) {
        heard << "first";
        center.removeObserver(first.get());
        // The third is still waiting for its turn in this same delivery; being destroyed now, it
        // must not be called.
        third.reset();
    });
    QObject late;
    center.addObserver(second.get(), QStringLiteral("N"), nullptr, [&](const Notification &) {
        heard << "second";
        // An observer added during a delivery is not part of it and hears only the next post.
        center.addObserver(&late, QStringLiteral("N"), nullptr,
                           [&](const Notification &) { heard << "late"; });
    });
    center.addObserver(third.get(), QStringLiteral("N"), nullptr,
                       [&](const Notification &) { heard << "third"; });

    center.post(QStringLiteral("N"));
    EXPECT_EQ(heard, (QStringList{"first", "second"}));
    heard.clear();
    // Removed before the second post, since its handler would register late once more. With the
    // first removed and the third destroyed, late is the only registration left, hence the count
    // of 1.
    center.removeObserver(second.get());
    center.post(QStringLiteral("N"));
    EXPECT_EQ(heard, QStringList{"late"});
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(ManualScheduler, RunsDueCallsInTimeOrderAndHonoursCancel)
{
    // Its time moves only through advance(), so the delays below need no real waiting. Once
    // installed, it takes the calls made through performAfterDelay.
    ManualScheduler scheduler;
    setSchedulerForTesting(&scheduler);
    QObject receiver;
    QStringList ran;
    performAfterDelay(&receiver, 0.3, [&] { ran << "0.3"; });
    const DelayedCallId cancelled = performAfterDelay(&receiver, 0.1, [&] { ran << "cancelled"; });
    performAfterDelay(&receiver, 0.1, [&] {
        ran << "0.1";
        // Counted from the time this call was due, not from the end of the advance: 0.1 + 0.1 =
        // 0.2, ahead of the call at 0.3. Counted from 0.55, where the second advance ends, it
        // would not have run at all.
        performAfterDelay(&receiver, 0.1, [&] { ran << "0.2 from 0.1"; });
    });
    EXPECT_TRUE(isDelayedCallPending(cancelled));
    EXPECT_TRUE(cancelDelayedCall(cancelled));
    EXPECT_FALSE(cancelDelayedCall(cancelled)) << "a second cancel finds nothing";

    scheduler.advance(0.05);
    EXPECT_TRUE(ran.isEmpty());
    scheduler.advance(0.5);
    EXPECT_EQ(ran, (QStringList{"0.1", "0.2 from 0.1", "0.3"}));

    auto gone = std::make_unique<QObject>();
    performAfterDelay(gone.get(), 0.1, [&] { ran << "gone"; });
    performAfterDelay(&receiver, 0.1, [&] { ran << "kept"; });
    // Drops every call waiting for this receiver without needing an id; the other receiver's call
    // is dropped by its destruction.
    cancelDelayedCalls(&receiver);
    gone.reset();
    scheduler.advance(1);
    EXPECT_EQ(ran.size(), 3) << "neither the cancelled nor the destroyed receiver's call ran";
    // The scheduler is a local, so it must be taken out before it goes, or later delayed calls
    // would reach a destroyed object.
    setSchedulerForTesting(nullptr);
}

TEST(EventLoopScheduler, CancelledCallNeverRunsAndZeroDelayRunsLater)
{
    QObject receiver;
    bool cancelledRan = false, laterRan = false;
    const DelayedCallId id = performAfterDelay(&receiver, 0.0, [&] { cancelledRan = true; });
    performAfterDelay(&receiver, 0.0, [&] { laterRan = true; });
    EXPECT_FALSE(laterRan) << "a delayed call never runs inside its caller";
    EXPECT_TRUE(cancelDelayedCall(id));
    // Runs the event loop until the second call has run, for at most 2000 milliseconds. The
    // cancelled call was asked for earlier with the same delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return laterRan; }, 2000));
    EXPECT_FALSE(cancelledRan);
}

TEST(MainQueue, RunsOnALaterPassAndNotForADestroyedReceiver)
{
    auto receiver = std::make_unique<QObject>();
    QObject survivor;
    int ran = 0;
    // The amounts differ so that the sum shows who ran: 11 for both, 10 for the destroyed receiver
    // alone, 1 for the survivor alone.
    performOnMainQueue(receiver.get(), [&] { ran += 10; });
    performOnMainQueue(&survivor, [&] { ran += 1; });
    EXPECT_EQ(ran, 0);
    receiver.reset();
    // Delivers what is queued without entering an event loop, so the later pass happens exactly
    // here.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 1);
}

TEST(RunLoop, CentreAndSchedulerOutliveObjectsThatUnregisterAtExit)
{
    // Both are in use during the run, so each holds registrations when the process ends.
    static QObject receiver;
    // Static, so the receiver outlives the test and its registrations are still held when the
    // process ends.
    g_unregistersAtExit.receiver = &receiver;
    NotificationCenter::defaultCenter().addObserver(&receiver, QStringLiteral("AtExit"), nullptr,
                                                    [](const Notification &) {});
    // The delay is far longer than the run, so the call is still pending at exit.
    EXPECT_NE(performAfterDelay(&receiver, 3600, [] {}), DelayedCallId(0));
}
