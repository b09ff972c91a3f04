#pragma once

// The drawing seam. Coordinates are points in the drawing view's own bounds,
// origin bottom-left, y up. Every call carries its colour; nothing carries over
// from one call to the next. Fills composite source-over.

#include "platform/geometry.h"
#include "platform/graphics/color.h"
#include "platform/graphics/path.h"

#include <vector>

namespace kelvaro {

// A small image used as a tiled fill. Pixels are stored bottom row first, so
// pixel (0, 0) is the bottom-left one, matching the drawing coordinates.
struct TileImage {
    int width = 0;
    int height = 0;
    std::vector<Color> pixels; // width * height, row-major from the bottom row

    const Color& at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

class Graphics {
public:
    virtual ~Graphics() = default;

    virtual void fillRect(const Rect& rect, const Color& color) = 0;
    // Non-zero winding; the whole path is filled once.
    virtual void fillPath(const Path& path, const Color& color) = 0;
    // Butt caps, mitred joins, centred on the path; the whole path is stroked once.
    virtual void strokePath(const Path& path, const Color& color, double lineWidth) = 0;
    // Linear gradient across rect with evenly spaced stops, interpolated per
    // component; angle 0 runs left to right, 90 bottom to top.
    virtual void fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                                    double angleDegrees) = 0;
    // Fills rect with the tile repeated, aligned with the view's origin (0, 0).
    virtual void fillRectWithTile(const Rect& rect, const TileImage& tile) = 0;
};

} // namespace kelvaro
