#include "platform/desktop/graphics.h"

#include <QPainter>

namespace kelvaro::desktop {

QtGraphics::QtGraphics(QPainter& painter, double height) : painter_(painter), height_(height) {}

void QtGraphics::fillRect(const Rect&, const Color&) {}
void QtGraphics::fillPath(const Path&, const Color&) {}
void QtGraphics::strokePath(const Path&, const Color&, double) {}
void QtGraphics::fillLinearGradient(const Rect&, const std::vector<Color>&, double) {}
void QtGraphics::fillRectWithTile(const Rect&, const TileImage&) {}

} // namespace kelvaro::desktop
