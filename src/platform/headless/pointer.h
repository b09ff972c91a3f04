#pragma once

// Headless backend: the pointer.
// Implements: Pointer on the virtual clock: the idle time counts from the last
// moveMouse() (keys do not count as movement), hiding and showing set a visible
// flag, warps and idle-hide delays are recorded.
// Does not implement: screens' bounds (a warp lands anywhere).

#include "platform/headless/run_loop.h"
#include "platform/pointer.h"

#include <optional>
#include <vector>

namespace kelvaro::headless {

class HeadlessPointer : public Pointer {
public:
    explicit HeadlessPointer(const VirtualRunLoop& clock) : clock_(clock) {}

    double secondsSinceLastEventType(int sourceState, int eventType) const override;
    void setHiddenUntilMouseMoves(bool hidden) override;
    void showCursor(DisplayID display) override;
    void warpMouseCursorPosition(Point point) override;
    void setIdleHideDelay(std::optional<double> seconds) override {
        idleHideDelays.push_back(seconds);
    }

    // The user moves the mouse: the idle time restarts and a hidden pointer shows.
    void moveMouse(Point to);
    // Key presses, clicks and scrolling do not count as pointer movement.
    void pressKey() {}

    bool visible = true;
    Point position;
    int idleQueries = 0;
    int hideCalls = 0;
    std::vector<DisplayID> showCalls;
    std::vector<Point> warps;
    std::vector<std::optional<double>> idleHideDelays;

private:
    const VirtualRunLoop& clock_;
    double lastMove_ = 0;
};

} // namespace kelvaro::headless
