#pragma once

// Desktop backend: the main run loop.
// Implements: RunLoop on Qt's event loop. Timers are single-shot precise QTimers
// re-armed for each tick at an absolute deadline (start + n * interval), so a
// 60 Hz timer neither drifts nor spins; ticks missed while the loop was busy
// are skipped, not bunched. A repeating timer of whole milliseconds is a
// repeating precise QTimer, which keeps the same deadlines by itself.
// async() is a queued call; asyncAfter() runs its block within microseconds of
// the delay (a long wait in two steps, so that the kernel's timer slack of a
// thousandth of the wait does not make it late, and the last fraction of a
// millisecond on the main queue). The loop keeps every
// scheduled timer until it is invalidated.
// Does not implement: run-loop modes; every block runs in every mode, also
// while a modal dialog runs.

#include "platform/run_loop.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace kelvaro::desktop {

class QtRunLoop : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;
    QtRunLoop(const QtRunLoop&) = delete;
    QtRunLoop& operator=(const QtRunLoop&) = delete;

    double now() const override;
    std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats,
                                          std::function<void(Timer&)> block) override;
    void async(std::function<void()> block) override;
    void asyncAfter(double delay, std::function<void()> block) override;

    // Timers the loop still holds (valid ones).
    size_t validTimers() const;

private:
    class QtTimer;
    friend class QtTimer;
    void release(QtTimer* timer);
    // Runs block on the main queue once now() has reached deadline.
    void waitUntil(double deadline, std::function<void()> block);

    // A wait this short ends within microseconds of its time.
    static constexpr double kShortWait = 0.004;

    std::chrono::steady_clock::time_point epoch_;
    // Receiver of queued calls; deleting it drops the calls still pending.
    std::unique_ptr<QObject> context_;
    std::vector<std::shared_ptr<QtTimer>> timers_;
};

} // namespace kelvaro::desktop
