// Geometry and alignment: alignment grid, safe-area guides, circle hatch, focus star, VFX
// tracking markers, checkerboard.

#include "patterns/pattern_drawing.h"
#include "patterns/pattern_recipes.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::patterns {

void drawGrid(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    // A 0.1 grey background under 0.9 grey lines, both scaled by brightnessMult; addGridLines
    // places the lines from the width and height alone.
    graphics.fillRect(state.bounds, scaledGrey(0.1, m));
    Path lines;
    addGridLines(lines, state.bounds.width, state.bounds.height);
    graphics.strokePath(lines, scaledGrey(0.9, m), 2);
}

void drawSafeArea(Graphics& graphics, const PatternState& state) {
    const double W = state.bounds.width, H = state.bounds.height;
    graphics.fillRect(state.bounds, scaledGrey(0.1, state.brightnessMult));
    // The frames are the platform's yellow and red, unscaled.
    auto inset = [&](double dx, double dy) {
        // Unlike the other shapes here, the frames are offset from the bounds' origin rather than
        // from 0.
        return Rect{state.bounds.x + dx, state.bounds.y + dy, W - 2 * dx, H - 2 * dy};
    };
    // The yellow frame sits 3.5% in from each edge and the red frame 5% in; e.g. a 1920x1080 view
    // puts yellow 67.2 and 37.8 points in and red 96 and 54 points in.
    graphics.strokePath(Path::rect(inset(W * 0.035, H * 0.035)), Color::yellowColor(), 4);
    graphics.strokePath(Path::rect(inset(W * 0.05, H * 0.05)), Color::redColor(), 4);
}

void drawCircleHatch(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    const double W = state.bounds.width, H = state.bounds.height;
    graphics.fillRect(state.bounds, scaledGrey(0.1, m));
    Path lines;
    addGridLines(lines, W, H);
    graphics.strokePath(lines, scaledGrey(0.9, m), 2);
    // The diameter is 80% of the shorter side and the circle is centred; e.g. 1920x1080 gives d =
    // 864 and a box starting at (528, 108).
    const double d = std::min(W, H) * 0.8;
    Path circle;
    circle.addOval({(W - d) / 2, (H - d) / 2, d, d});
    graphics.strokePath(circle, scaledGrey(0.9, m), 4);
}

void drawFocusStar(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    const double W = state.bounds.width, H = state.bounds.height;
    graphics.fillRect(state.bounds, scaledGrey(1.0, m));
    // Eighteen black wedges of 10 degrees, the first from angle 0, as one path.
    drawStar(graphics, m, W / 2, H / 2, std::min(W, H) * 0.9, 36, false);
}

void drawVfx(Graphics& graphics, const PatternState& state) {
    const double W = state.bounds.width, H = state.bounds.height;
    // Only the green background follows brightnessMult.
    graphics.fillRect(state.bounds, scaledRGB(0, 1, 0, state.brightnessMult));
    // The markers are the platform's black, unscaled: dots filled one by one, then
    // every cross in one path, stroked once over the dots.
    const Color black = Color::blackColor();
    Path crosses;
    // Markers sit every 300 points starting at 150, for as long as the coordinate stays below the
    // size; e.g. 1920x1080 gives x = 150..1650 (six columns) and y = 150, 450, 750, 1050 (four
    // rows).
    for (int i = 0; 150.0 + 300.0 * i < W; ++i) {
        const double x = 150.0 + 300.0 * i;
        for (int j = 0; 150.0 + 300.0 * j < H; ++j) {
            const double y = 150.0 + 300.0 * j;
            Path dot;
            dot.addOval({x - 3, y - 3, 6, 6});
            graphics.fillPath(dot, black);
            crosses.moveTo({x - 20, y});
            crosses.lineTo({x + 20, y});
            crosses.moveTo({x, y - 20});
            crosses.lineTo({x, y + 20});
        }
    }
    // A single stroke after all the fills draws the crosses on top of every dot.
    graphics.strokePath(crosses, black, 4);
}

void drawCheckerboard(Graphics& graphics, const PatternState& state) {
    // Rounding up lets a partial last square cover the edge; e.g. 1920x1080 gives 20 columns and
    // 11 rows, and the last row runs 20 points past the bottom.
    const int cols = static_cast<int>(std::ceil(state.bounds.width / 100));
    const int rows = static_cast<int>(std::ceil(state.bounds.height / 100));
    const Color light = scaledGrey(1.0, state.brightnessMult);
    const Color dark = scaledGrey(0.0, state.brightnessMult);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            graphics.fillRect({col * 100.0, row * 100.0, 100, 100},
                              (row + col) % 2 == 0 ? light : dark);
}

} // namespace kelvaro::patterns
