/*
 * Tracks the pointer on the virtual clock; only moveMouse restarts the idle time and shows the
 * pointer.
 */
#include "platform/headless/pointer.h"

namespace kelvaro::headless {

double HeadlessPointer::secondsSinceLastEventType(int, int) const {
    // The const query still counts itself, through a const_cast.
    ++const_cast<HeadlessPointer*>(this)->idleQueries;
    return clock_.now() - lastMove_;
}

void HeadlessPointer::setHiddenUntilMouseMoves(bool hidden) {
    ++hideCalls;
    // Passing false changes nothing; only showCursor or moveMouse makes the pointer visible again.
    if (hidden)
        visible = false;
}

void HeadlessPointer::showCursor(DisplayID display) {
    showCalls.push_back(display);
    visible = true;
}

void HeadlessPointer::warpMouseCursorPosition(Point point) {
    warps.push_back(point);
    position = point;
}

void HeadlessPointer::moveMouse(Point to) {
    position = to;
    lastMove_ = clock_.now();
    visible = true;
}

} // namespace kelvaro::headless
