// What every run loop promises the logic, run on the virtual loop and on Qt's.
// Each backend's own timing (deadline accuracy, virtual-time draining) has its
// tests beside it; these are the cases both must pass alike.

#include "desktop/contract.h"
#include "desktop/qt_application.h"

#include "platform/desktop/run_loop.h"
#include "platform/headless/run_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kelvaro {
namespace {

// The virtual loop, moved a millisecond at a time.
struct VirtualLoop {
    static constexpr const char* name = "Virtual";
    headless::VirtualRunLoop loop;
    // Checks the condition before each 1 ms step of virtual time and gives up once more than the
    // given seconds have passed, so the default of 5 allows about 5000 steps; a condition that
    // already holds returns true at once.
    bool runUntil(const std::function<bool()>& condition, double seconds = 5) {
        for (double waited = 0; !condition(); waited += 0.001) {
            if (waited > seconds)
                return false;
            loop.advance(0.001);
        }
        return true;
    }
    // Moves virtual time in one step, so everything due within it runs.
    void runFor(double seconds) { loop.advance(seconds); }
};

// Qt's event loop, in real time.
struct QtLoop {
    static constexpr const char* name = "Qt";
    // Makes sure the shared QApplication exists.
    QtLoop() { testing::qtApplication(); }
    desktop::QtRunLoop loop;
    bool runUntil(const std::function<bool()>& condition, double seconds = 5) {
        // Converts seconds to wall-clock milliseconds for the real event loop, for example 5 s to
        // 5000 ms.
        return testing::processEventsUntil(condition, static_cast<int>(seconds * 1000));
    }
    void runFor(double seconds) {
        // The condition never holds, so events are processed for the whole time and the false
        // result is ignored.
        testing::processEventsUntil([] { return false; }, static_cast<int>(seconds * 1000));
    }
};

// Runs the same test bodies against both backends, reaching each through the RunLoop interface.
template <class Backend> class RunLoopContract : public ::testing::Test {
protected:
    Backend backend;
    RunLoop& loop() { return backend.loop; }
};

using Backends = ::testing::Types<VirtualLoop, QtLoop>;
TYPED_TEST_SUITE(RunLoopContract, Backends, kelvaro::testing::BackendName);

TYPED_TEST(RunLoopContract, TimersAndDelayedBlocksRunInDeadlineOrderNeverEarly) {
    RunLoop& loop = this->loop();
    const double start = loop.now();
    std::string order;
    bool early = false;
    // Builds a block that records whether it ran more than 1 ms before its delay after start, then
    // appends its name.
    auto at = [&](char name, double delay) {
        return [&, name, delay] {
            early = early || loop.now() - start < delay - 1e-3;
            order += name;
        };
    };
    // Scheduled out of order, 50 ms apart.
    loop.scheduledTimer(0.15, false, [step = at('c', 0.15)](Timer&) { step(); });
    loop.asyncAfter(0.10, at('b', 0.10));
    loop.scheduledTimer(0.05, false, [step = at('a', 0.05)](Timer&) { step(); });
    loop.asyncAfter(0.20, at('d', 0.20));
    ASSERT_TRUE(this->backend.runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, "abcd");
    EXPECT_FALSE(early);
}

TYPED_TEST(RunLoopContract, MainQueueRunsInOrderAfterTheCurrentWork) {
    RunLoop& loop = this->loop();
    std::string order;
    loop.async([&] {
        order += "1";
        loop.async([&] { order += "3"; });
    });
    loop.async([&] { order += "2"; });
    // "0" is appended before the loop runs, which shows async never runs its block inline; the "3"
    // queued from inside "1" lands behind the already queued "2".
    order += "0";
    ASSERT_TRUE(this->backend.runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, "0123");
}

TYPED_TEST(RunLoopContract, TimersLiveWithoutTheirHandleUntilInvalidated) {
    RunLoop& loop = this->loop();
    int oneShot = 0, repeating = 0;
    // Only weak handles are kept, so the loop itself must keep the timers alive for them to fire.
    std::weak_ptr<Timer> oneShotTimer =
        loop.scheduledTimer(0.01, false, [&](Timer&) { ++oneShot; });
    std::weak_ptr<Timer> repeatingTimer =
        loop.scheduledTimer(0.01, true, [&](Timer&) { ++repeating; });
    ASSERT_TRUE(this->backend.runUntil([&] { return repeating >= 3; }));
    EXPECT_EQ(oneShot, 1);
    // A one-shot timer lets itself go once it has fired.
    const auto fired = oneShotTimer.lock();
    // A fired one-shot timer is either released or no longer valid.
    EXPECT_TRUE(!fired || !fired->isValid());
    const auto timer = repeatingTimer.lock();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    const int seen = repeating;
    // A further 50 ms after invalidation must bring no more ticks.
    this->backend.runFor(0.05);
    EXPECT_EQ(repeating, seen);
}

TYPED_TEST(RunLoopContract, ARepeatingTimerStopsFromItsOwnBlock) {
    RunLoop& loop = this->loop();
    int ticks = 0;
    bool validInBlock = false;
    loop.scheduledTimer(0.01, true, [&](Timer& timer) {
        // Records whether the timer still counts as valid while its own block runs.
        validInBlock = timer.isValid();
        if (++ticks == 3)
            timer.invalidate();
    });
    ASSERT_TRUE(this->backend.runUntil([&] { return ticks >= 3; }));
    // Five more 10 ms intervals pass after the third tick without a fourth.
    this->backend.runFor(0.05);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(validInBlock);
}

} // namespace
} // namespace kelvaro
