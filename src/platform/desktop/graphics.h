#pragma once

// Desktop backend: drawing through a QPainter.
// Implements: Graphics on a QPainter, antialiased, mapping the bottom-left origin
// once (y becomes height - y, then the painter's device transform applies).
// When the painter paints on a raster image (a QImage, or a widget's backing
// store) in 32-bit RGB or premultiplied ARGB, with a scale-and-translate device
// transform, source-over and full opacity, this is only an adapter: the pixels are
// drawn straight into that image by the Qt-free raster (raster/pixel_graphics.h),
// inside the painter's system clip and clip region, in bands on every core. Any
// other painter falls back to QPainter's own primitives, which give the same
// figures (QPainter is slow on many-edged paths such as the wedge stars, and is the
// reference the raster is checked against).
// Does not implement: the painter's state changing while a QtGraphics draws
// through it (the target, transform and clip are taken at construction).

#include "platform/graphics/graphics.h"

#include <functional>
#include <memory>

class QPainter;

namespace kelvaro::raster {
class PixelGraphics;
}

namespace kelvaro::desktop {

class QtGraphics : public Graphics {
public:
    enum class Raster {
        Automatic, // our rasteriser when the painter allows it, else QPainter
        Painter,   // always QPainter's primitives
    };

    // height: the height of the surface in points, used to flip y once.
    QtGraphics(QPainter& painter, double height);
    QtGraphics(QPainter& painter, double height, Raster raster);
    ~QtGraphics() override;
    QtGraphics(const QtGraphics&) = delete;
    QtGraphics& operator=(const QtGraphics&) = delete;

    // True when the pixels come from the raster rather than QPainter's.
    bool drawsDirectly() const { return direct_ != nullptr; }

    // Runs draw, which draws through this graphics, and paints what it drew before
    // returning, a band of rows at a time: every call of draw in turn paints the
    // band while it is in the cache, then the next band. The pixels are exactly
    // those of painting each call as it is made, which is what the calls made
    // outside drawBatched do. With QPainter's primitives it simply runs draw.
    void drawBatched(const std::function<void(Graphics&)>& draw);

    void fillRect(const Rect& rect, const Color& color) override;
    void fillPath(const Path& path, const Color& color) override;
    void strokePath(const Path& path, const Color& color, double lineWidth) override;
    void fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                            double angleDegrees) override;
    void fillRectWithTile(const Rect& rect, const TileImage& tile) override;

private:
    QPainter& painter_;
    double height_;
    std::unique_ptr<raster::PixelGraphics> direct_;
};

} // namespace kelvaro::desktop
