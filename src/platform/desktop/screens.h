#pragma once

// Desktop backend: screens and the coordinate flip between the system's
// bottom-left screen points and Qt's top-left pixels.
// Implements: Screens from QScreen (the primary screen is the main screen; its
// frame and available geometry in bottom-left points).
// Does not implement: screen change notices (those come with the display service).

#include "platform/geometry.h"
#include "platform/services.h"

#include <QRect>

namespace kelvaro::desktop {

// Screen space has its origin at the primary screen's bottom-left corner, y up.
QRect toQtScreenRect(const Rect& rect);
Rect fromQtScreenRect(const QRect& rect);

// Inside a parent of the given height, flipped once: qt_y = height - (y + h).
QRect toQtChildRect(const Rect& frame, double parentHeight);

class QtScreens : public Screens {
public:
    std::optional<Screen> mainScreen() const override;
};

} // namespace kelvaro::desktop
