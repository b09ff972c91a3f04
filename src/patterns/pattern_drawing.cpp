/*
 * Shared drawing helpers for the test-card recipes. Colour builders multiply each component by a
 * brightness factor m and fix alpha at 1, and scaledColor goes through scaledRGB. drawBlock and
 * drawStar pass those colours straight to the Graphics fill calls, starPath builds the wedge star,
 * and addGridLines adds 100-point grid lines to a path. TileCanvas owns a TileImage whose pixels
 * start clear, and each fill composites source-over onto them.
 */
#include "patterns/pattern_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvaro::patterns {

// m multiplies the level without any clamping, so the product reaches Color::withWhite unchanged
// even when it lies outside 0 to 1.
Color scaledGrey(double g, double m) {
    return Color::withWhite(g * m, 1);
}

Color scaledRGB(double r, double g, double b, double m) {
    return Color::rgb(r * m, g * m, b * m, 1);
}

Color scaledColor(const Color& c, double m) {
    return scaledRGB(c.red, c.green, c.blue, m);
}

void drawBlock(Graphics& graphics, double m, double r, double g, double b, const Rect& rect) {
    graphics.fillRect(rect, scaledRGB(r, g, b, m));
}

Path starPath(double cx, double cy, double r, int spokes) {
    Path path;
    // Zero or negative spokes give the empty path, which also keeps the division by spokes below
    // from running with zero.
    if (spokes <= 0)
        return path;
    const double a = 2 * std::numbers::pi / spokes;
    // With a = 2 pi / spokes and i stepping by 2, each wedge spans one step and the next step
    // stays empty: for spokes = 8 the wedges cover 0 to 45, 90 to 135, 180 to 225 and 270 to 315
    // degrees. For spokes = 5, i takes 0, 2 and 4, and the last wedge ends at 5a = 2 pi, back at
    // the start angle.
    for (int i = 0; i < spokes; i += 2) {
        // Each wedge opens a new subpath at the centre, so the wedges meet only at that point.
        path.moveTo({cx, cy});
        path.lineTo({cx + r * std::cos(i * a), cy + r * std::sin(i * a)});
        path.lineTo({cx + r * std::cos((i + 1) * a), cy + r * std::sin((i + 1) * a)});
        path.close();
    }
    return path;
}

void drawStar(Graphics& graphics, double m, double cx, double cy, double r, int spokes,
              bool invert) {
    graphics.fillPath(starPath(cx, cy, r, spokes), scaledGrey(invert ? 1.0 : 0.0, m));
}

// For width 300 the verticals fall at 0, 100 and 200. A width or height of 0 or less adds no lines
// in that direction.
void addGridLines(Path& path, double width, double height) {
    // Counting in whole steps keeps every position an exact multiple of 100.
    for (int k = 0; k * 100.0 < width; ++k) {
        path.moveTo({k * 100.0, 0});
        path.lineTo({k * 100.0, height});
    }
    for (int k = 0; k * 100.0 < height; ++k) {
        path.moveTo({0, k * 100.0});
        path.lineTo({width, k * 100.0});
    }
}

TileCanvas::TileCanvas(int width, int height) {
    image_.width = width;
    image_.height = height;
    // There is one pixel per point, stored row-major at index y * width + x, and every pixel
    // starts clear.
    image_.pixels.assign(static_cast<size_t>(width * height), Color::clearColor());
}

void TileCanvas::fill(const Rect& rect, const Color& color) {
    // The rectangle is widened outward to whole pixels (floor of its minimum, ceil of its maximum)
    // and clipped to the image, so any pixel it overlaps even partly is filled. A rectangle wholly
    // outside gives x0 >= x1 or y0 >= y1, and the loops do nothing.
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.minX())));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.minY())));
    const int x1 = std::min(image_.width, static_cast<int>(std::ceil(rect.maxX())));
    const int y1 = std::min(image_.height, static_cast<int>(std::ceil(rect.maxY())));
    // Source-over, as a fill into the image is; the recipes' opaque colours replace.
    const double a = std::clamp(color.alpha, 0.0, 1.0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Color& d = image_.pixels[static_cast<size_t>(y * image_.width + x)];
            // When a = 1 the destination term drops out and the colour replaces the pixel. When a
            // = 0.5 lands on a clear pixel, outAlpha is 0.5 and mix returns the source channel
            // unchanged.
            const double outAlpha = a + d.alpha * (1 - a);
            // Source and destination are both fully transparent here; storing clear black skips
            // mix, which would otherwise divide by zero.
            if (outAlpha <= 0) {
                d = Color::rgb(0, 0, 0, 0);
                continue;
            }
            auto mix = [&](double s, double t) {
                return (s * a + t * d.alpha * (1 - a)) / outAlpha;
            };
            d = Color::rgb(mix(color.red, d.red), mix(color.green, d.green),
                           mix(color.blue, d.blue), outAlpha);
        }
}

} // namespace kelvaro::patterns
