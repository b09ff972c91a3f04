// Display tests: motion blur test, pixel grid, line pairs, ISO resolution chart.

#include "patterns/pattern_drawing.h"
#include "patterns/pattern_recipes.h"

#include <algorithm>

namespace kelvaro::patterns {

void drawMotionBlur(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    graphics.fillRect(state.bounds, scaledGrey(0.1, m));
    graphics.fillRect(motionBlurSquare(state.bounds, state.motionBlurX), scaledGrey(1.0, m));
}

void drawPixelGrid(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    TileCanvas tile(2, 2);
    tile.fill({0, 0, 1, 1}, scaledGrey(0.0, m));
    tile.fill({1, 1, 1, 1}, scaledGrey(0.0, m));
    tile.fill({1, 0, 1, 1}, scaledGrey(1.0, m));
    tile.fill({0, 1, 1, 1}, scaledGrey(1.0, m));
    graphics.fillRectWithTile(state.bounds, tile.image());
}

void drawLinePairs(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    const double W = state.bounds.width, H = state.bounds.height;
    TileCanvas columns(2, 2);
    columns.fill({0, 0, 1, 2}, scaledGrey(0.0, m));
    columns.fill({1, 0, 1, 2}, scaledGrey(1.0, m));
    graphics.fillRectWithTile({0, 0, W / 2, H}, columns.image());
    TileCanvas rows(2, 2);
    rows.fill({0, 0, 2, 1}, scaledGrey(0.0, m));
    rows.fill({0, 1, 2, 1}, scaledGrey(1.0, m));
    graphics.fillRectWithTile({W / 2, 0, W / 2, H}, rows.image());
}

void drawIsoResolution(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    const double W = state.bounds.width, H = state.bounds.height;
    const double R = std::min(W, H) * 0.45;
    const double c = std::min(W, H) * 0.15;
    graphics.fillRect(state.bounds, scaledGrey(1.0, m));
    drawStar(graphics, m, W / 2, H / 2, R, 144, false);
    // Light rings, each a path of its own; they show only across the dark wedges.
    for (int i = 1; i <= 10; ++i) {
        const double r = R * i / 10;
        Path ring;
        ring.addOval({W / 2 - r, H / 2 - r, 2 * r, 2 * r});
        graphics.strokePath(ring, scaledGrey(1.0, m), 1);
    }
    drawStar(graphics, m, c, H - c, c, 72, false);
    drawStar(graphics, m, W - c, H - c, c, 72, false);
    graphics.fillRect({0, 0, 2 * c, 2 * c}, scaledGrey(0.0, m));
    drawStar(graphics, m, c, c, c, 72, true);
    graphics.fillRect({W - 2 * c, 0, 2 * c, 2 * c}, scaledGrey(0.0, m));
    drawStar(graphics, m, W - c, c, c, 72, true);
    // Twenty steps from light at the bottom to dark at the top, on the left...
    const double s = c * 0.8;
    const double A = H - 4 * c;
    const double h = A / 20;
    for (int i = 0; i < 20; ++i)
        graphics.fillRect({c * 0.1, 2 * c + i * h, s, h}, scaledGrey(1 - i / 19.0, m));
    // ...and a continuous scale the other way up on the right.
    graphics.fillLinearGradient({W - c * 0.9, 2 * c, s, A},
                                {scaledGrey(0.0, m), scaledGrey(1.0, m)}, 90);
}

} // namespace kelvaro::patterns
