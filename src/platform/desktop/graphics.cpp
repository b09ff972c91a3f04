/*
 * Draws the Graphics calls either straight into the painter's QImage through raster::PixelGraphics
 * or with QPainter's primitives. The constructor makes that choice once, and each drawing method
 * hands the call to direct_ when it exists. On the QPainter path every call flips y about height_,
 * so a point at y 10 on a surface 100 high lands at 90. Each call also turns on antialiasing
 * inside a save/restore pair, which leaves the painter's own state as it was found. Colour
 * components are clamped to 0..1 before they reach Qt.
 */
#include "platform/desktop/graphics.h"

#include "raster/gradient.h"
#include "raster/path_walker.h"
#include "raster/pixel_graphics.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>

#include <algorithm>
#include <utility>

namespace kelvaro::desktop {

namespace {

QColor qColor(const Color& c) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

// The two 32-bit layouts the raster writes into; any other image format is drawn by QPainter.
bool isDirectFormat(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QtGraphics::QtGraphics(QPainter& painter, double height)
    : QtGraphics(painter, height, Raster::Automatic) {}

QtGraphics::QtGraphics(QPainter& painter, double height, Raster raster)
    : painter_(painter), height_(height) {
    // With Raster::Painter, or a painter that is not active, direct_ stays null and every call
    // goes to QPainter.
    if (raster != Raster::Automatic || !painter.isActive())
        return;
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return;
    auto* image = static_cast<QImage*>(device);
    const QTransform t = painter.deviceTransform();
    // Only translation plus one positive scale shared by both axes fits the raster's Placement of
    // a scale and an offset. For example, m11 = m22 = 2 with offsets dx, dy fits; a rotation, a
    // shear or unequal scales fall back to QPainter.
    if (!isDirectFormat(image->format()) || t.type() > QTransform::TxScale || t.m11() <= 0 ||
        t.m11() != t.m22() || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0)
        return;

    // The clip starts as the whole image and is narrowed by the engine's system clip when there is
    // one. It is then narrowed by the painter's clip region, which is in logical coordinates and
    // so is mapped through the device transform first.
    QRegion clip(0, 0, image->width(), image->height());
    const QRegion system = engine->systemClip();
    if (!system.isEmpty())
        clip &= system;
    if (painter.hasClipping())
        clip &= t.map(painter.clipRegion());

    std::vector<raster::PixelRect> clips;
    // Each rectangle of the region becomes left, top and exclusive right and bottom: a QRect at
    // 0,0 of width 10 gives right 10.
    for (const QRect& r : clip)
        clips.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    // constBits: the painter already holds the detached pixels; bits() could detach again.
    const raster::Surface surface{
        reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(std::as_const(*image).constBits())),
        image->bytesPerLine() / 4, image->width(), image->height()};
    // The row stride is bytesPerLine / 4 pixels, which holds because both direct formats use four
    // bytes a pixel. The raster gets the transform's scale and offsets and draws only inside
    // clips.
    direct_ = std::make_unique<raster::PixelGraphics>(
        surface, height, raster::PixelGraphics::Placement{t.m11(), t.dx(), t.dy()},
        std::move(clips));
}

QtGraphics::~QtGraphics() = default;

void QtGraphics::drawBatched(const std::function<void(Graphics&)>& draw) {
    if (direct_)
        direct_->drawBatched(draw);
    else
        draw(*this);
}

void QtGraphics::fillRect(const Rect& rect, const Color& color) {
    if (direct_) {
        direct_->fillRect(rect, color);
        return;
    }
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    // The rectangle's bottom edge becomes its top at height_ - y - height: y 10 and height 20 on a
    // 100-high surface give a top of 70.
    painter_.fillRect(QRectF(rect.x, height_ - rect.y - rect.height, rect.width, rect.height),
                      qColor(color));
    painter_.restore();
}

namespace {

// The path in Qt's flipped coordinates.
QPainterPath qPath(const Path& path, double height) {
    // Takes the path's elements from raster::walkPath, the same walk the raster uses, and builds
    // the figure in flipped coordinates. Rectangles are traced corner by corner, and ovals go in
    // by their flipped bounding box.
    struct Builder {
        QPainterPath q;
        double height;
        QPointF flip(Point p) const { return QPointF(p.x, height - p.y); }
        void begin(Point p) { q.moveTo(flip(p)); }
        void line(Point p) { q.lineTo(flip(p)); }
        void end(bool closed) {
            if (closed)
                q.closeSubpath();
        }
        void rect(const Rect& r) {
            q.moveTo(flip({r.x, r.y}));
            q.lineTo(flip({r.x + r.width, r.y}));
            q.lineTo(flip({r.x + r.width, r.y + r.height}));
            q.lineTo(flip({r.x, r.y + r.height}));
            q.closeSubpath();
        }
        void oval(const Rect& r) {
            q.addEllipse(QRectF(r.x, height - r.y - r.height, r.width, r.height));
        }
    } builder{{}, height};
    builder.q.setFillRule(Qt::WindingFill);
    raster::walkPath(path, builder);
    return builder.q;
}

} // namespace

void QtGraphics::fillPath(const Path& path, const Color& color) {
    if (direct_) {
        direct_->fillPath(path, color);
        return;
    }
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillPath(qPath(path, height_), qColor(color));
    painter_.restore();
}

void QtGraphics::strokePath(const Path& path, const Color& color, double lineWidth) {
    if (direct_) {
        direct_->strokePath(path, color, lineWidth);
        return;
    }
    // QPainter blends each line of a path of lines on its own, so where lines cross
    // the colour would be applied twice: fill the stroke's outline once instead.
    QPainterPathStroker stroker;
    // A width of zero or less is drawn as 1.
    stroker.setWidth(lineWidth > 0 ? lineWidth : 1.0);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(5); // Qt counts from the join point: AppKit's limit of 10
    QPainterPath outline = stroker.createStroke(qPath(path, height_));
    outline.setFillRule(Qt::WindingFill);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillPath(outline, qColor(color));
    painter_.restore();
}

void QtGraphics::fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                                    double angleDegrees) {
    if (direct_) {
        direct_->fillLinearGradient(rect, stops, angleDegrees);
        return;
    }
    // No stops draws nothing here. A single stop is placed at 0, and Qt's default padding spreads
    // its colour over the whole rect.
    if (stops.empty())
        return;
    const raster::Vec d = raster::gradientDirection(angleDegrees);
    double start = 0, length = 0;
    // gradientSpan gives where the rectangle begins along direction d and how far it extends. The
    // gradient line's ends are those distances along d from the origin, flipped in y.
    raster::gradientSpan(rect, d, start, length);
    // QPainter: the gradient line in flipped coordinates, with the same evenly spaced stops.
    const QPointF from(d.x * start, height_ - d.y * start);
    const QPointF to(d.x * (start + length), height_ - d.y * (start + length));
    QLinearGradient gradient(from, to);
    for (size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(stops.size() == 1 ? 0.0 : static_cast<double>(i) / (stops.size() - 1),
                            qColor(stops[i]));
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillRect(QRectF(rect.x, height_ - rect.y - rect.height, rect.width, rect.height),
                      gradient);
    painter_.restore();
}

void QtGraphics::fillRectWithTile(const Rect& rect, const TileImage& tile) {
    // Checked before the hand-off to direct_, so neither path works with an empty tile or one
    // holding fewer than width × height pixels.
    if (tile.width <= 0 || tile.height <= 0 ||
        tile.pixels.size() < static_cast<size_t>(tile.width * tile.height))
        return;
    if (direct_) {
        direct_->fillRectWithTile(rect, tile);
        return;
    }
    // QPainter: the tile flipped to top-down rows, its origin at the view's bottom-left.
    QImage image(tile.width, tile.height, QImage::Format_ARGB32_Premultiplied);
    // Tile row y, counted from the bottom, goes to image row tile.height - 1 - y: in a 4-row tile,
    // row 0 becomes row 3.
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
            image.setPixelColor(x, tile.height - 1 - y, qColor(tile.at(x, y)));
    QBrush brush(image);
    // Anchors the pattern at (0, height_), the view's bottom-left in flipped coordinates, so the
    // tiles line up from the same origin whichever rect is filled.
    brush.setTransform(QTransform::fromTranslate(0, height_));
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillRect(QRectF(rect.x, height_ - rect.y - rect.height, rect.width, rect.height),
                      brush);
    painter_.restore();
}

} // namespace kelvaro::desktop
