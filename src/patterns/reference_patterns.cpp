// Reference and tone patterns: solid, SMPTE 100 % and 70 % bars, PLUGE, grey ramp, colour gradient.

#include "patterns/pattern_drawing.h"
#include "patterns/pattern_recipes.h"

#include <array>

namespace kelvaro::patterns {

namespace {
// These are plain channel triples for the constexpr colour tables; scaledRGB turns each one into a
// colour with alpha 1.
struct Rgb {
    double r, g, b;
};
} // namespace

void drawSolid(Graphics& graphics, const PatternState& state) {
    // Only the dirty rectangle is filled. scaledColor drops solidColor's alpha, so the fill always
    // has alpha 1 whatever the multiplier.
    graphics.fillRect(state.dirty, scaledColor(state.solidColor, state.brightnessMult));
}

void drawSmpte(Graphics& graphics, const PatternState& state) {
    static constexpr std::array<Rgb, 7> bars{{
        {1, 1, 1},
        {1, 1, 0},
        {0, 1, 1},
        {0, 1, 0},
        {1, 0, 1},
        {1, 0, 0},
        {0, 0, 1},
    }};
    const double W = state.bounds.width, H = state.bounds.height;
    // Seven equal bars of width W / 7 run left to right as white, yellow, cyan, green, magenta,
    // red and blue. On a view 1400 wide, each bar is 200 wide.
    const double b = W / 7;
    for (int i = 0; i < 7; ++i)
        graphics.fillRect({i * b, 0, b, H},
                          scaledRGB(bars[i].r, bars[i].g, bars[i].b, state.brightnessMult));
}

void drawSmpte70(Graphics& graphics, const PatternState& state) {
    static constexpr std::array<Rgb, 7> top{{
        {0.7, 0.7, 0.7},
        {0.7, 0.7, 0},
        {0, 0.7, 0.7},
        {0, 0.7, 0},
        {0.7, 0, 0.7},
        {0.7, 0, 0},
        {0, 0, 0.7},
    }};
    static constexpr std::array<Rgb, 7> middle{{
        {0, 0, 0.7},
        {0, 0, 0},
        {0.7, 0, 0.7},
        {0, 0, 0},
        {0, 0.7, 0.7},
        {0, 0, 0},
        {0.7, 0.7, 0.7},
    }};
    const double m = state.brightnessMult;
    const double W = state.bounds.width, H = state.bounds.height;
    const double b = W / 7;
    // The height splits into a band of 25 % at y 0, a strip of one twelfth at y hb, and the top
    // bars taking the rest from y hb + hm. For H = 1200 that gives hb = 300, hm = 100 and ht =
    // 800.
    const double hb = H * 0.25;
    const double hm = H * 0.08333333333333333;
    const double ht = H - hb - hm;
    for (int i = 0; i < 7; ++i)
        drawBlock(graphics, m, top[i].r, top[i].g, top[i].b, {i * b, hb + hm, b, ht});
    for (int i = 0; i < 7; ++i)
        drawBlock(graphics, m, middle[i].r, middle[i].g, middle[i].b, {i * b, hb, b, hm});
    // Later blocks paint over earlier ones: the black block runs to the right edge
    // and the three PLUGE strips sit on it.
    drawBlock(graphics, m, 0, 0.15, 0.3, {0, 0, 1.25 * b, hb});
    drawBlock(graphics, m, 1, 1, 1, {1.25 * b, 0, b, hb});
    drawBlock(graphics, m, 0.15, 0, 0.3, {2.25 * b, 0, b, hb});
    drawBlock(graphics, m, 0, 0, 0, {3.25 * b, 0, W - 3.25 * b, hb});
    // Three strips, each 0.3 b wide, start at 4.3 b, 4.6 b and 4.9 b with levels 0.02, 0 and 0.08.
    // They are drawn after the black block so they land on it; with b = 200 they span 860 to 1040.
    drawBlock(graphics, m, 0.02, 0.02, 0.02, {4.3 * b, 0, 0.3 * b, hb});
    drawBlock(graphics, m, 0, 0, 0, {4.6 * b, 0, 0.3 * b, hb});
    drawBlock(graphics, m, 0.08, 0.08, 0.08, {4.9 * b, 0, 0.3 * b, hb});
}

void drawPluge(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    const double W = state.bounds.width, H = state.bounds.height;
    // The background and the middle bar are the platform's black, unscaled.
    graphics.fillRect(state.bounds, Color::blackColor());
    // Three bars of width W / 15 are centred together on W / 2 and run from H / 4 to 3H / 4. For W
    // = 1500, w = 100, so the bars start at x 600, 700 and 800.
    const double w = W / 15;
    const double cx = W / 2;
    graphics.fillRect({cx - 1.5 * w, H / 4, w, H / 2}, scaledGrey(0.02, m));
    graphics.fillRect({cx - 0.5 * w, H / 4, w, H / 2}, Color::blackColor());
    graphics.fillRect({cx + 0.5 * w, H / 4, w, H / 2}, scaledGrey(0.08, m));
}

void drawGrayscale(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    // This is a two-stop ramp from scaled black to scaled white across the whole bounds; with m =
    // 0.5 it runs from grey 0 to grey 0.5.
    graphics.fillLinearGradient(state.bounds, {scaledGrey(0.0, m), scaledGrey(1.0, m)}, 0);
}

void drawColorGradient(Graphics& graphics, const PatternState& state) {
    const double m = state.brightnessMult;
    // The platform's named red, orange, yellow, green, blue, purple and red again.
    static constexpr std::array<Rgb, 7> named{{
        {1, 0, 0},
        {1, 0.5, 0},
        {1, 1, 0},
        {0, 1, 0},
        {0, 0, 1},
        {0.5, 0, 0.5},
        {1, 0, 0},
    }};
    std::vector<Color> stops;
    // The seven stops, red at both ends, are each scaled by m and passed in order to one gradient
    // over the whole bounds.
    stops.reserve(named.size());
    for (const Rgb& c : named)
        stops.push_back(scaledRGB(c.r, c.g, c.b, m));
    graphics.fillLinearGradient(state.bounds, stops, 0);
}

} // namespace kelvaro::patterns
