#pragma once

// The pointer on sway: X11's pointer services, and sway's own hiding.
// Implements: Pointer by handing every call to the X11 pointer (which reaches
// X11 windows only, under Xwayland), and the idle hiding of the pointer over
// every window through sway's "seat * hide_cursor <ms>", set when the idle time
// or the never-hide choice changes and cleared ("hide_cursor 0") when Kelvaro
// ends the ordinary way or by SIGTERM, SIGINT or SIGHUP.
// Does not implement: clearing sway's setting after a kill or a crash (sway
// keeps the last one until it is set again or sway reloads its configuration),
// putting back a hide_cursor of the user's own configuration (sway does not
// tell it; it is cleared to "never").

#include "platform/error_sink.h"
#include "platform/pointer.h"

#include <memory>
#include <optional>
#include <string>

namespace kelvaro::desktop {

class SwayIpc;

// The sway command for an idle time: milliseconds, rounded; nothing (never
// hide), zero, a negative or non-finite time is "0", which turns hiding off.
std::string hideCursorCommand(std::optional<double> seconds);

class SwayPointer : public Pointer {
public:
    // The first command sway does not take is said on errors.
    SwayPointer(std::unique_ptr<Pointer> x11, std::unique_ptr<SwayIpc> sway,
                ErrorSink errors = writeErrorLine);
    ~SwayPointer() override;

    double secondsSinceLastEventType(int sourceState, int eventType) const override;
    void setHiddenUntilMouseMoves(bool hidden) override;
    void showCursor(DisplayID display) override;
    void warpMouseCursorPosition(Point point) override;
    void setIdleHideDelay(std::optional<double> seconds) override;

    // The X11 pointer underneath.
    Pointer& x11() { return *x11_; }

private:
    void send(const std::string& command);

    std::unique_ptr<Pointer> x11_;
    std::unique_ptr<SwayIpc> sway_;
    ErrorSink errors_;
    std::string lastSent_;
    bool failureSaid_ = false;
};

} // namespace kelvaro::desktop
