#pragma once

// Desktop backend: screens and the coordinate flip between the system's
// bottom-left screen points and Qt's top-left pixels.
// Implements: Screens from QScreen (the main screen is the one holding the window
// with keyboard focus, the primary screen when no window of ours has it; its
// frame and available geometry in bottom-left points); points of the display
// system in the X root window's pixels.
// Does not implement: screen change notices (those come with the display service).

#include "platform/geometry.h"
#include "platform/screens.h"

#include <QRect>

namespace kelvaro::desktop {

// Screen space has its origin at the primary screen's bottom-left corner, y up.
QRect toQtScreenRect(const Rect& rect);
Rect fromQtScreenRect(const QRect& rect);

// A point of the display system (origin at the primary screen's top-left corner,
// y down, in points) in the X root window's pixels: the primary screen need not
// sit at the root's origin, and a scale factor makes a point several pixels.
// The point itself when Qt knows no screen.
Point toRootPixels(Point point);

// Inside a parent of the given height, flipped once: qt_y = height - (y + h).
QRect toQtChildRect(const Rect& frame, double parentHeight);

class QtScreens : public Screens {
public:
    std::optional<Screen> mainScreen() const override;
};

} // namespace kelvaro::desktop
