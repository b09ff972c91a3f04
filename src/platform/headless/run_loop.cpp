/*
 * Runs timers, delayed blocks and the main queue on a clock that only advance() moves. Timers and
 * delayed blocks share one sequence counter. advance() repeatedly picks whichever falls due first,
 * with ties going to the earlier scheduled, and sets the clock to that time. It then runs it and
 * drains the main queue, until the next one falls past the target. Timer fire times are computed
 * from the start rather than added up, so repeated ticks do not drift.
 */
#include "platform/headless/run_loop.h"

#include <algorithm>
#include <limits>

namespace kelvaro::headless {

namespace {
// Fire times are computed as start + n * interval; a small tolerance keeps
// 30 ticks of 0.1 s inside advance(3.0).
constexpr double kTolerance = 1e-9;
} // namespace

class VirtualRunLoop::VirtualTimer : public Timer {
public:
    VirtualTimer(double start, double interval, bool repeats, std::uint64_t sequence,
                 std::function<void(Timer&)> block)
        : start(start), interval(interval), repeats(repeats), sequence(sequence),
          block(std::move(block)) {}

    void invalidate() override { valid = false; }
    bool isValid() const override { return valid; }
    // Fire n+1 is at start + (n+1) * interval: a 0.5 s timer made at 2.0 fires at 2.5, 3.0 and
    // 3.5.
    double nextFire() const { return start + static_cast<double>(fired + 1) * interval; }

    double start;
    double interval;
    bool repeats;
    std::uint64_t sequence;
    std::function<void(Timer&)> block;
    std::uint64_t fired = 0;
    bool valid = true;
};

std::shared_ptr<Timer> VirtualRunLoop::scheduledTimer(double interval, bool repeats,
                                                      std::function<void(Timer&)> block) {
    // A non-positive interval fires as soon as possible, as a platform timer would.
    if (!(interval > 0))
        interval = 1e-4;
    auto timer =
        std::make_shared<VirtualTimer>(now_, interval, repeats, sequence_++, std::move(block));
    timers_.push_back(timer);
    return timer;
}

void VirtualRunLoop::async(std::function<void()> block) {
    queue_.push_back(std::move(block));
}

void VirtualRunLoop::asyncAfter(double delay, std::function<void()> block) {
    // A negative delay is clamped to zero, so the block runs on the next advance, even advance(0).
    delayed_.push_back({now_ + std::max(0.0, delay), sequence_++, std::move(block)});
}

void VirtualRunLoop::drainMainQueue() {
    while (!queue_.empty()) {
        auto block = std::move(queue_.front());
        queue_.pop_front();
        block();
    }
}

size_t VirtualRunLoop::validTimers() const {
    return static_cast<size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->valid; }));
}

void VirtualRunLoop::advance(double seconds) {
    const double target = now_ + seconds;
    drainMainQueue();
    for (;;) {
        // Invalidated timers are dropped at the start of each round, including one invalidated
        // inside a block that just ran.
        std::erase_if(timers_, [](const auto& t) { return !t->valid; });
        double due = std::numeric_limits<double>::infinity();
        std::uint64_t sequence = std::numeric_limits<std::uint64_t>::max();
        std::shared_ptr<VirtualTimer> timer;
        size_t delayedIndex = delayed_.size();
        for (const auto& t : timers_) {
            const double next = t->nextFire();
            if (next < due || (next == due && t->sequence < sequence)) {
                due = next;
                sequence = t->sequence;
                timer = t;
            }
        }
        for (size_t i = 0; i < delayed_.size(); ++i) {
            const Delayed& d = delayed_[i];
            if (d.due < due || (d.due == due && d.sequence < sequence)) {
                due = d.due;
                sequence = d.sequence;
                delayedIndex = i;
                // When a delayed block wins, the timer is cleared so that only one of the two runs
                // this round.
                timer.reset();
            }
        }
        // Example: the 30th fire of a 0.1 s timer is computed near 3.0 and may land just above it
        // by rounding; the tolerance still lets it fire in advance(3.0).
        if (due > target + kTolerance)
            break;
        // max keeps the clock from ever moving backwards.
        now_ = std::max(now_, due);
        if (delayedIndex < delayed_.size()) {
            auto block = std::move(delayed_[delayedIndex].block);
            // The block is moved out and erased before it runs, so it may schedule more delayed
            // blocks without disturbing the index.
            delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(delayedIndex));
            block();
        } else {
            // fired and valid are updated before the block runs, so the block sees a one-shot
            // timer as already invalid and may invalidate a repeating one itself.
            ++timer->fired;
            if (!timer->repeats)
                timer->valid = false;
            timer->block(*timer);
        }
        drainMainQueue();
    }
    // The clock ends at the target, or at a fire time just past it within the tolerance.
    now_ = std::max(now_, target);
}

} // namespace kelvaro::headless
