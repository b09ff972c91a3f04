#pragma once

// The main run loop: a clock, timers and the main queue. Everything runs on the
// main thread; there are no worker threads.

#include <functional>
#include <memory>

namespace kelvaro {

class Timer {
public:
    virtual ~Timer() = default;
    // Stops the timer; the run loop lets go of it. Safe to call from its own block.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

class RunLoop {
public:
    virtual ~RunLoop() = default;

    // Seconds on a monotonic clock.
    virtual double now() const = 0;

    // A timer on the main run loop. The run loop keeps a scheduled timer alive
    // until it is invalidated (a one-shot timer invalidates itself after firing),
    // whether or not the caller keeps the returned handle.
    virtual std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats,
                                                  std::function<void(Timer&)> block) = 0;

    // Runs the block on the main queue after the current work has returned.
    virtual void async(std::function<void()> block) = 0;
    // Runs the block on the main queue once delay seconds have passed from now.
    virtual void asyncAfter(double delay, std::function<void()> block) = 0;
};

} // namespace kelvaro
