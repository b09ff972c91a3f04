#include "raster/view_drawing.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::raster {

namespace {

int pixelEdge(double v) {
    return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// origin: the view's bottom-left corner in the surface, in points, y up; clip: the
// part of the surface its superviews leave it.
void drawAt(View& view, const Surface& surface, PixelGraphics::Threads threads, Point origin,
            PixelRect clip) {
    const Rect bounds = view.bounds();
    // Rows run down: the view's top edge is surface.height - (origin.y + height).
    const double left = origin.x;
    const double top = surface.height - origin.y - bounds.height;
    const PixelRect own{std::max(clip.x0, pixelEdge(left)), std::max(clip.y0, pixelEdge(top)),
                        std::min(clip.x1, pixelEdge(left + bounds.width)),
                        std::min(clip.y1, pixelEdge(top + bounds.height))};
    if (own.empty())
        return;
    if (view.drawsItself()) {
        PixelGraphics graphics(surface, bounds.height, {1, left, top}, {own}, threads);
        graphics.drawBatched([&](Graphics& g) { view.draw(g, bounds); });
    }
    for (const auto& child : view.subviews()) {
        if (child->isHidden())
            continue;
        const Rect f = child->frame();
        drawAt(*child, surface, threads, {origin.x + f.x, origin.y + f.y}, own);
    }
}

} // namespace

void drawViewTree(View& view, const Surface& surface, PixelGraphics::Threads threads) {
    if (!surface.pixels || surface.width <= 0 || surface.height <= 0)
        return;
    drawAt(view, surface, threads, {0, 0}, {0, 0, surface.width, surface.height});
}

Image renderView(View& view, int w, int h, PixelGraphics::Threads threads) {
    Image image = makeImage(w, h, 0xff000000u);
    if (!image.isNull())
        drawViewTree(view, image.surface(), threads);
    return image;
}

} // namespace kelvaro::raster
