#include "platform/desktop/run_loop.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kelvaro::desktop {

namespace {
// Qt counts whole milliseconds from when the timer starts, and never fires early.
// A delay that is a whole number of milliseconds stays that number: the rounding
// up only takes in what a binary fraction adds (2.0 s is 2000 ms, not 2001).
int milliseconds(double seconds) {
    const double ms = std::ceil(seconds * 1000.0 - 1e-6);
    return ms <= 0 ? 0 : static_cast<int>(std::min(ms, 2.0e9));
}

int millisecondsUntil(double deadline, double now) {
    return milliseconds(deadline - now);
}

// A repeating interval of whole milliseconds (the idle check's 0.1 s, the warm-up's
// second): Qt's own repeating precise timer keeps those deadlines (start + n *
// interval; after a stall it goes on from where it caught up, without a burst), and
// a tick then costs no re-registration of the timer. 0 for any other interval, such
// as the motion test's 1/60 s.
int wholeMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    const double whole = std::round(ms);
    return whole >= 1 && whole <= 2.0e9 && std::abs(ms - whole) < 1e-6 ? static_cast<int>(whole)
                                                                       : 0;
}
} // namespace

class QtRunLoop::QtTimer : public Timer {
public:
    QtTimer(QtRunLoop& loop, double interval, bool repeats, std::function<void(Timer&)> block)
        : loop_(loop), interval_(interval), repeats_(repeats), block_(std::move(block)),
          start_(loop.now()), repeatEvery_(repeats ? wholeMilliseconds(interval) : 0) {
        timer_.setSingleShot(repeatEvery_ == 0);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    }

    void arm() {
        if (repeatEvery_ == 0)
            timer_.start(millisecondsUntil(nextDeadline(), loop_.now()));
        else if (!timer_.isActive())
            timer_.start(repeatEvery_);
    }

    void invalidate() override {
        if (!valid_)
            return;
        valid_ = false;
        timer_.stop();
        // The loop lets go on the main queue: the timer may be inside its own block.
        loop_.release(this);
    }
    bool isValid() const override { return valid_; }

private:
    double nextDeadline() const { return start_ + static_cast<double>(ticks_ + 1) * interval_; }

    void fire() {
        if (!valid_)
            return;
        ++ticks_;
        if (!repeats_) {
            auto keepAlive = block_;
            invalidate();
            keepAlive(*this);
            return;
        }
        if (repeatEvery_ == 0) {
            // Skip the deadlines already behind us so a stalled loop does not burst.
            const double now = loop_.now();
            if (nextDeadline() < now)
                ticks_ = static_cast<std::uint64_t>(std::floor((now - start_) / interval_));
            arm();
        }
        auto keepAlive = block_; // the block may invalidate and release this timer
        keepAlive(*this);
    }

    QtRunLoop& loop_;
    double interval_;
    bool repeats_;
    std::function<void(Timer&)> block_;
    double start_;
    int repeatEvery_; // milliseconds, when Qt repeats the timer itself
    std::uint64_t ticks_ = 0;
    bool valid_ = true;
    QTimer timer_;
};

QtRunLoop::QtRunLoop()
    : epoch_(std::chrono::steady_clock::now()), context_(std::make_unique<QObject>()) {}

QtRunLoop::~QtRunLoop() = default;

double QtRunLoop::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

std::shared_ptr<Timer> QtRunLoop::scheduledTimer(double interval, bool repeats,
                                                 std::function<void(Timer&)> block) {
    // A non-positive interval fires as soon as possible, as the headless loop does.
    if (!(interval > 0))
        interval = 1e-4;
    auto timer = std::make_shared<QtTimer>(*this, interval, repeats, std::move(block));
    timers_.push_back(timer);
    timer->arm();
    return timer;
}

void QtRunLoop::async(std::function<void()> block) {
    QMetaObject::invokeMethod(context_.get(), std::move(block), Qt::QueuedConnection);
}

void QtRunLoop::asyncAfter(double delay, std::function<void()> block) {
    // The deadline is taken once, here: the delay counts from this call.
    waitUntil(now() + std::max(0.0, delay), std::move(block));
}

void QtRunLoop::waitUntil(double deadline, std::function<void()> block) {
    const double left = deadline - now();
    int ms = 0;
    if (left > kShortWait) {
        // The kernel lets a wait end up to a thousandth of its length late (the
        // timer slack of poll): 2 ms after a 2-second delay. A long wait stops short
        // by more than that, and what is left, measured afresh, is waited for on
        // its own, where the slack is microseconds.
        ms = static_cast<int>((left - left / 1000 - kShortWait / 2) * 1000);
    } else if (left > 0) {
        // Qt counts whole milliseconds; the last fraction of one passes on the main
        // queue, which runs whatever else is due meanwhile.
        ms = static_cast<int>(left * 1000);
    }
    QTimer::singleShot(ms, Qt::PreciseTimer, context_.get(),
                       [this, deadline, block = std::move(block)]() mutable {
                           if (now() >= deadline)
                               block();
                           else
                               waitUntil(deadline, std::move(block));
                       });
}

size_t QtRunLoop::validTimers() const {
    return static_cast<size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->isValid(); }));
}

void QtRunLoop::release(QtTimer* timer) {
    // Keep the object alive until the current block has returned.
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [timer](const auto& t) { return t.get() == timer; });
    if (it == timers_.end())
        return;
    std::shared_ptr<QtTimer> held = std::move(*it);
    timers_.erase(it);
    async([held] {});
}

} // namespace kelvaro::desktop
