/*
 * Calls the base draw first, then paints the whole bounds with the gradient and its frame,
 * whatever the dirty rect covers.
 */
#include "chroma/gradient_view.h"

namespace kelvaro {

void GradientView::draw(Graphics& graphics, const Rect& dirty) {
    View::draw(graphics, dirty);
    const Rect box = bounds();
    graphics.fillLinearGradient(box, {Color::blackColor(), Color::whiteColor()}, 0);
    graphics.strokePath(Path::rect(box), Color::darkGrayColor(), 1);
}

} // namespace kelvaro
