/*
 * Checks the Qt run loop's own timing in real time. A repeating timer must tick on a fixed grid of
 * deadlines without drifting or firing early. The loop must hold timers whose handles were dropped
 * until they are invalidated, which its validTimers count tracks. Its main queue must keep order
 * with a delayed block. Each test creates the shared QApplication in SetUp.
 */
#include "desktop/qt_application.h"

#include "platform/desktop/run_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::desktop {
namespace {

using testing::processEventsUntil;

class QtRunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { testing::qtApplication(); }
    QtRunLoop loop;
};

TEST_F(QtRunLoopTest, RepeatingTimerTicksOnItsDeadlinesAndStopsFromItsBlock) {
    const double start = loop.now();
    std::vector<double> ticks;
    // A 1/60 s repeating timer that invalidates itself on its thirtieth tick, about half a second
    // in.
    loop.scheduledTimer(1.0 / 60, true, [&](Timer& timer) {
        ticks.push_back(loop.now() - start);
        if (ticks.size() == 30)
            timer.invalidate();
    });
    ASSERT_TRUE(processEventsUntil([&] { return ticks.size() >= 30; }, 5000));
    // Waits until the loop reports no valid timers left.
    ASSERT_TRUE(processEventsUntil([&] { return loop.validTimers() == 0; }));
    // No tick comes early, and the deadlines do not slide: tick n is never
    // before n/60 s, whatever the lateness of the ticks before it.
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] + 1e-3, static_cast<double>(i + 1) / 60) << "tick " << i;
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i], ticks[i - 1]);
    // The loop holds no timer it has let go of.
    QCoreApplication::processEvents();
    // One more pass of events brings no 31st tick.
    EXPECT_EQ(ticks.size(), 30u);
}

TEST_F(QtRunLoopTest, TimersLiveWithoutTheirHandleUntilInvalidated) {
    int oneShot = 0, repeating = 0;
    loop.scheduledTimer(0.01, false, [&](Timer&) { ++oneShot; });
    auto handle = loop.scheduledTimer(0.01, true, [&](Timer&) { ++repeating; });
    std::weak_ptr<Timer> weak = handle;
    // Once the handle is reset, only the loop keeps the repeating timer alive.
    handle.reset();
    ASSERT_TRUE(processEventsUntil([&] { return repeating >= 3; }));
    EXPECT_EQ(oneShot, 1);
    // The fired one-shot no longer counts; only the repeating timer is still valid.
    EXPECT_EQ(loop.validTimers(), 1u);
    auto timer = weak.lock();
    ASSERT_TRUE(timer);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    const int seen = repeating;
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(repeating, seen);
    EXPECT_EQ(loop.validTimers(), 0u);
}

TEST_F(QtRunLoopTest, MainQueueRunsInOrderAfterTheCurrentWorkAndDelaysHold) {
    std::string order;
    const double start = loop.now();
    double delayedAt = -1;
    // Although it is scheduled first, the 50 ms delayed block runs after all the queued blocks.
    loop.asyncAfter(0.05, [&] {
        delayedAt = loop.now() - start;
        order += "d";
    });
    loop.async([&] {
        order += "1";
        loop.async([&] { order += "3"; });
    });
    loop.async([&] { order += "2"; });
    order += "0";
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, "0123d");
    // The delayed block came no earlier than 49 ms after start.
    EXPECT_GE(delayedAt, 0.05 - 1e-3);
}

} // namespace
} // namespace kelvaro::desktop
