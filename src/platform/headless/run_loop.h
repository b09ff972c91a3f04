#pragma once

// Headless backend: the main run loop in virtual time.
// Implements: RunLoop whose clock moves only when a test calls advance(), which
// fires timers and delayed blocks in time order and drains the main queue after
// each; drainMainQueue() runs the main queue alone.
// Does not implement: run-loop modes, other threads.

#include "platform/run_loop.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace kelvaro::headless {

class VirtualRunLoop : public RunLoop {
public:
    double now() const override { return now_; }
    std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats,
                                          std::function<void(Timer&)> block) override;
    void async(std::function<void()> block) override;
    void asyncAfter(double delay, std::function<void()> block) override;

    // Runs queued main-queue blocks, including those they queue, until none is left.
    void drainMainQueue();
    // Moves the clock forward, running everything that falls due on the way in
    // time order (ties in scheduling order), draining the main queue after each.
    void advance(double seconds);

    size_t validTimers() const;
    size_t pendingBlocks() const { return queue_.size() + delayed_.size(); }

private:
    class VirtualTimer;
    struct Delayed {
        double due;
        std::uint64_t sequence;
        std::function<void()> block;
    };

    double now_ = 0;
    std::uint64_t sequence_ = 0;
    std::deque<std::function<void()>> queue_;
    std::vector<Delayed> delayed_;
    std::vector<std::shared_ptr<VirtualTimer>> timers_;
};

} // namespace kelvaro::headless
