#pragma once

// Desktop backend: drawing.
// Implements: Graphics on a QPainter (antialiased), mapping the bottom-left
// origin once at construction.

#include "platform/graphics/graphics.h"

class QPainter;

namespace kelvaro::desktop {

class QtGraphics : public Graphics {
public:
    // height: the height of the surface in points, used to flip y once.
    QtGraphics(QPainter& painter, double height);

    void fillRect(const Rect& rect, const Color& color) override;
    void fillPath(const Path& path, const Color& color) override;
    void strokePath(const Path& path, const Color& color, double lineWidth) override;
    void fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                            double angleDegrees) override;
    void fillRectWithTile(const Rect& rect, const TileImage& tile) override;

private:
    QPainter& painter_;
    double height_;
};

} // namespace kelvaro::desktop
