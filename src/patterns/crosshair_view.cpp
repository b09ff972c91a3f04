#include "patterns/crosshair_view.h"

namespace kelvaro {

void CrosshairView::draw(Graphics& graphics, const Rect& dirty) {
    View::draw(graphics, dirty);
    const double W = bounds().width, H = bounds().height;
    // The pattern's brightness does not apply; the alpha is applied once, because
    // the ten lines are stroked as one shape.
    const Color color = Color::withWhite(markerBrightness, 0.8);
    Path path;
    auto addPlus = [&path](double x, double y, double arm) {
        path.moveTo({x - arm, y});
        path.lineTo({x + arm, y});
        path.moveTo({x, y - arm});
        path.lineTo({x, y + arm});
    };
    addPlus(W / 2, H / 2, 80 * markerScale);
    const double b = 50 * markerScale;
    addPlus(150, 150, b);
    addPlus(W - 150, 150, b);
    addPlus(150, H - 150, b);
    addPlus(W - 150, H - 150, b);
    graphics.strokePath(path, color, markerThickness);
}

} // namespace kelvaro
