/*
 * Fills a light grey triangle from a point one unit above the left edge's vertical middle out to
 * both right corners.
 */
#include "chroma/thickness_indicator_view.h"

namespace kelvaro {

void ThicknessIndicatorView::draw(Graphics& graphics, const Rect& dirty) {
    View::draw(graphics, dirty);
    const Rect box = bounds();
    Path wedge;
    wedge.moveTo({0, box.midY() - 1});
    wedge.lineTo({box.width, box.maxY()});
    wedge.lineTo({box.width, box.minY()});
    wedge.close();
    graphics.fillPath(wedge, Color::lightGrayColor());
}

} // namespace kelvaro
