/*
 * Converts between the app's screen space (origin at the primary screen's bottom-left, y up) and
 * Qt's global top-left pixels, and answers the main-screen query. Each conversion reads the
 * primary screen's geometry again, so a changed layout is picked up on the next call. toRootPixels
 * also scales by the device pixel ratio of whichever screen holds the point.
 */
#include "platform/desktop/screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace kelvaro::desktop {

namespace {
// Without a primary screen an 800x600 frame at the origin stands in, so the conversions still give
// numbers.
QRect primaryGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

// std::lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int px(double v) {
    return static_cast<int>(std::lround(v));
}
} // namespace

QRect toQtScreenRect(const Rect& rect) {
    const QRect primary = primaryGeometry();
    const double bottom = primary.y() + primary.height();
    // With the primary screen at (0,0) and 1920x1080, a rect at y 100 and 200 high gets Qt y 1080
    // - 300 = 780.
    return {px(primary.x() + rect.x), px(bottom - (rect.y + rect.height)), px(rect.width),
            px(rect.height)};
}

Rect fromQtScreenRect(const QRect& rect) {
    const QRect primary = primaryGeometry();
    const double bottom = primary.y() + primary.height();
    return {static_cast<double>(rect.x() - primary.x()), bottom - (rect.y() + rect.height()),
            static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

Point toRootPixels(Point point) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return point;
    const QPointF global = QPointF(primary->geometry().topLeft()) + QPointF(point.x, point.y);
    // Qt keeps each screen's top-left corner in root pixels and scales only from
    // there. The bottom-right corner lies just outside its screen: it scales with
    // the primary one unless another screen holds it.
    const QScreen* screen = QGuiApplication::screenAt(global.toPoint());
    if (!screen)
        screen = primary;
    const QPointF origin = screen->geometry().topLeft();
    // With a screen at (1920,0) and ratio 2, global (2020,50) becomes root (2120,100).
    const QPointF root = origin + (global - origin) * screen->devicePixelRatio();
    return {root.x(), root.y()};
}

QRect toQtChildRect(const Rect& frame, double parentHeight) {
    return {px(frame.x), px(parentHeight - (frame.y + frame.height)), px(frame.width),
            px(frame.height)};
}

std::optional<Screen> QtScreens::mainScreen() const {
    const QWindow* focus = QGuiApplication::focusWindow();
    const QScreen* screen = focus ? focus->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return Screen{fromQtScreenRect(screen->geometry()),
                  fromQtScreenRect(screen->availableGeometry())};
}

} // namespace kelvaro::desktop
