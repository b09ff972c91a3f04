#include "platform/desktop/render.h"

#include "platform/desktop/graphics.h"
#include "raster/view_drawing.h"

#include <QPainter>

namespace kelvaro::desktop {

namespace {

// origin: the view's bottom-left corner in the painter's flipped device, in points.
void drawAt(View& view, QPainter& painter, double deviceHeight, Point origin) {
    const Rect bounds = view.bounds();
    painter.save();
    // Qt's y runs down: the view's top edge is deviceHeight - (origin.y + height).
    painter.translate(origin.x, deviceHeight - origin.y - bounds.height);
    painter.setClipRect(QRectF(0, 0, bounds.width, bounds.height), Qt::IntersectClip);
    if (view.drawsItself()) {
        QtGraphics graphics(painter, bounds.height);
        graphics.drawBatched([&](Graphics& g) { view.draw(g, bounds); });
    }
    painter.restore();
    for (const auto& child : view.subviews()) {
        if (child->isHidden())
            continue;
        const Rect f = child->frame();
        painter.save();
        // Subviews are clipped to their superview too.
        painter.setClipRect(
            QRectF(origin.x, deviceHeight - origin.y - bounds.height, bounds.width, bounds.height),
            Qt::IntersectClip);
        drawAt(*child, painter, deviceHeight, {origin.x + f.x, origin.y + f.y});
        painter.restore();
    }
}

} // namespace

void drawViewTree(View& view, QPainter& painter, double height) {
    drawAt(view, painter, height, {0, 0});
}

QImage renderView(View& view, int w, int h) {
    if (w <= 0 || h <= 0)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::black);
    raster::drawViewTree(view, {reinterpret_cast<std::uint32_t*>(image.bits()),
                                image.bytesPerLine() / 4, image.width(), image.height()});
    return image;
}

} // namespace kelvaro::desktop
