#pragma once

// The drawing helpers the recipes share: brightness scaling, drawBlock,
// the wedge star, the 100-point grid lines and the small tile images.

#include "platform/graphics/graphics.h"

namespace kelvaro::patterns {

// A scaled grey of level g: red = green = blue = g x m, alpha 1.
Color scaledGrey(double g, double m);
// A scaled RGB colour: (r x m, g x m, b x m), alpha 1.
Color scaledRGB(double r, double g, double b, double m);
// A given colour scaled through its components; its own alpha is dropped.
Color scaledColor(const Color& c, double m);

// Fills rect with the scaled RGB colour (r, g, b).
void drawBlock(Graphics& graphics, double m, double r, double g, double b, const Rect& rect);

// The wedge star: for each even i below spokes, the closed triangle from the centre
// to the points at angles i x a and (i + 1) x a on the circle of radius r, with
// a = 2 pi / spokes, all in one path.
Path starPath(double cx, double cy, double r, int spokes);
// Fills the star once with scaled grey 1.0 when invert, else scaled grey 0.0.
void drawStar(Graphics& graphics, double m, double cx, double cy, double r, int spokes,
              bool invert);

// The 100-point grid lines: verticals at x = 0, 100, ... while x < width, then
// horizontals at y = 0, 100, ... while y < height; none on the far edges.
void addGridLines(Path& path, double width, double height);

// A small image drawn by filling whole-point rectangles, starting transparent, its
// origin at the bottom-left (the recipes' 2 x 2 tiles).
class TileCanvas {
public:
    TileCanvas(int width, int height);
    void fill(const Rect& rect, const Color& color);
    const TileImage& image() const { return image_; }

private:
    TileImage image_;
};

} // namespace kelvaro::patterns
