#pragma once

// The pointer service: idle time, hiding until the next move, showing, warping.
// Calls are made on the main thread.

#include "platform/display.h"
#include "platform/geometry.h"

#include <optional>

namespace kelvaro {

// Event types and source states used with the pointer's idle query.
constexpr int kEventSourceStateCombined = 0;
constexpr int kEventTypeMouseMoved = 5;

class Pointer {
public:
    virtual ~Pointer() = default;
    virtual double secondsSinceLastEventType(int sourceState, int eventType) const = 0;
    // Hides the pointer until the mouse next moves; the platform shows it again itself.
    virtual void setHiddenUntilMouseMoves(bool hidden) = 0;
    virtual void showCursor(DisplayID display) = 0;
    // The point is used as given, in the display system's coordinates.
    virtual void warpMouseCursorPosition(Point point) = 0;
    // The idle time after which the pointer is to hide, nothing for never; for
    // a platform whose own hiding reaches windows the calls above cannot.
    virtual void setIdleHideDelay(std::optional<double> seconds) { (void)seconds; }
};

} // namespace kelvaro
