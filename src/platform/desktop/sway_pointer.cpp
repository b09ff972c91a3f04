// The pointer on sway: sway's hide_cursor over its IPC, X11 for the rest.
// Implements: SwayPointer, hideCursorCommand. Does not implement: other
// compositors' pointer hiding.

#include "platform/desktop/sway_pointer.h"

#include "platform/desktop/sway_ipc.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::desktop {

std::string hideCursorCommand(std::optional<double> seconds) {
    long long ms = 0;
    if (seconds && std::isfinite(*seconds) && *seconds > 0) {
        // sway reads an int; a day is far beyond any idle time a user means.
        ms = std::llround(std::fmin(*seconds, 86400.0) * 1000.0);
        ms = std::max(ms, 1LL);
    }
    return "seat * hide_cursor " + std::to_string(ms);
}

SwayPointer::SwayPointer(std::unique_ptr<Pointer> x11, std::unique_ptr<SwayIpc> sway,
                         ErrorSink errors)
    : x11_(std::move(x11)), sway_(std::move(sway)), errors_(std::move(errors)) {}

SwayPointer::~SwayPointer() {
    // Only what Kelvaro set is taken back: a sway it never told keeps its own.
    if (!lastSent_.empty() && lastSent_ != hideCursorCommand(std::nullopt))
        send(hideCursorCommand(std::nullopt));
}

double SwayPointer::secondsSinceLastEventType(int sourceState, int eventType) const {
    return x11_->secondsSinceLastEventType(sourceState, eventType);
}

void SwayPointer::setHiddenUntilMouseMoves(bool hidden) {
    x11_->setHiddenUntilMouseMoves(hidden);
}

void SwayPointer::showCursor(DisplayID display) {
    x11_->showCursor(display);
}

void SwayPointer::warpMouseCursorPosition(Point point) {
    x11_->warpMouseCursorPosition(point);
}

void SwayPointer::setIdleHideDelay(std::optional<double> seconds) {
    x11_->setIdleHideDelay(seconds);
    const std::string command = hideCursorCommand(seconds);
    // A dragged slider reports every step; sway needs only the changes.
    if (command != lastSent_)
        send(command);
}

void SwayPointer::send(const std::string& command) {
    const auto reply = sway_->runCommand(command);
    if (reply && swayCommandSucceeded(*reply)) {
        lastSent_ = command;
        return;
    }
    if (!failureSaid_) {
        failureSaid_ = true;
        sayError(errors_, "kelvaro: sway did not take \"" + command + "\" (" +
                              (reply ? *reply : std::string("no answer")) +
                              "); the pointer hides over X11 windows only");
    }
}

} // namespace kelvaro::desktop
