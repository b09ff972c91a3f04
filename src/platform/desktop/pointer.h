#pragma once

// The pointer on X11.
// Implements: Pointer with XInput2 raw motion for the idle time (only pointer
// movement counts: keys, buttons and scroll wheels do not, and a motion event that
// leaves an absolute device where it was does not either), XFixes for hiding until
// the next movement, XWarpPointer for moving it (the display system's point
// turned into root-window pixels first).
// Does not implement: per-screen pointers of multi-screen (Zaphod) setups, idle
// time from before start (the idle time counts from start until the first move).

#include "platform/desktop/x_client.h"
#include "platform/error_sink.h"
#include "platform/pointer.h"

#include <functional>
#include <map>

namespace kelvaro::desktop {

class X11Pointer : public Pointer {
public:
    // Seconds on a monotonic clock (the run loop's, when wired); steady_clock by default.
    using Clock = std::function<double()>;
    // Why the pointer cannot be hidden is said on errors.
    explicit X11Pointer(Clock clock = {}, ErrorSink errors = writeErrorLine);
    ~X11Pointer() override;

    double secondsSinceLastEventType(int sourceState, int eventType) const override;
    void setHiddenUntilMouseMoves(bool hidden) override;
    void showCursor(DisplayID display) override;
    void warpMouseCursorPosition(Point point) override;

    // Whether this client is hiding the pointer now. The server cannot tell other
    // clients, so this is the only place to ask.
    bool hidden() const { return hidden_; }
    bool available() const { return available_; }
    // Handles what the server has done so far (movements, devices): a round trip.
    void update();

private:
    void handleEvent(union _XEvent& event);
    void settleMovement();
    void moved();
    bool isRelative(int device);
    void show();
    void queryPosition(int& x, int& y) const;

    Clock clock_;
    XClient x_;
    bool available_ = false;
    int xiOpcode_ = 0;
    bool hidden_ = false;
    double lastMotion_ = 0;
    bool positionCheckPending_ = false;
    bool positionStale_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    std::map<int, bool> relativeDevices_;
};

} // namespace kelvaro::desktop
