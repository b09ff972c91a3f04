// Display test patterns through a recording graphics: motion blur, pixel grid, line pairs and
// the ISO resolution chart.

#include "recording.h"

#include <cmath>

namespace kelvaro::testing {
namespace {

using Kind = DrawCall::Kind;

// The background fills the view at a tenth of the brightness, 0.3 to 0.03, and the 200-point
// square sits at motionBlurX, centred vertically at (1080 - 200) / 2 = 440; x = 1720 puts its
// right side on the view's edge.
TEST(MotionBlur, ScaledBackgroundAndTheSquareAtItsPosition) {
    for (double x : {0.0, 1720.0}) {
        const auto calls =
            drawPattern(PatternType::motionBlur, {.brightness = 0.3, .motionBlurX = x});
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rect, (Rect{0, 0, 1920, 1080}));
        expectRgb(calls[0].color, 0.03, 0.03, 0.03);
        EXPECT_EQ(calls[1].rect, (Rect{x, 440, 200, 200}));
        expectRgb(calls[1].color, 0.3, 0.3, 0.3);
    }
}

// The tile's pixels as grey levels, bottom row first.
std::vector<double> levels(const TileImage& tile) {
    // Every pixel must be opaque grey; a failure is reported but the red level is still returned,
    // so the list keeps its length.
    std::vector<double> out;
    for (const Color& c : tile.pixels) {
        EXPECT_EQ(c.alpha, 1.0);
        EXPECT_EQ(c.red, c.green);
        EXPECT_EQ(c.red, c.blue);
        out.push_back(c.red);
    }
    return out;
}

// The 2 by 2 tile covers the view: 0 where x + y is even, the brightness where it is odd.
TEST(PixelGrid, OnePointCheckerDarkAtTheOrigin) {
    const auto calls = drawPattern(PatternType::pixelGrid, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::Tile);
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 1920, 1080}));
    ASSERT_EQ(calls[0].tile.width, 2);
    ASSERT_EQ(calls[0].tile.height, 2);
    // (0,0) dark, (1,0) light, (0,1) light, (1,1) dark.
    EXPECT_EQ(levels(calls[0].tile), (std::vector<double>{0, 0.5, 0.5, 0}));
}

TEST(LinePairs, VerticalLinesLeftHorizontalLinesRight) {
    // An odd width splits into halves of 960.5 with no rounding. The left tile alternates along x,
    // dark and light columns, and the right one along y, dark and light rows; light is 1 at the
    // default brightness.
    const auto calls = drawPattern(PatternType::linePairs, {.width = 1921, .height = 1080});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 960.5, 1080}));
    EXPECT_EQ(levels(calls[0].tile), (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(calls[1].rect, (Rect{960.5, 0, 960.5, 1080}));
    EXPECT_EQ(levels(calls[1].tile), (std::vector<double>{0, 0, 1, 1}));
}

TEST(IsoResolution, ChartGeometryOnAFullHdView) {
    // Every length here is a fraction of the 1080 height: the star radius 486 is 0.45 of it, the
    // corner squares 324 are 0.3, the corner stars 162 half a square, and the step column starts
    // 16.2 in with width 129.6.
    const auto calls = drawPattern(PatternType::isoResolution, {.brightness = 0.5});
    // Fill, star, ten rings, two stars, square, star, square, star, twenty steps, gradient.
    ASSERT_EQ(calls.size(), 1u + 1 + 10 + 2 + 1 + 1 + 1 + 1 + 20 + 1);
    // k walks the calls in drawing order, so the checks below must stay in that order.
    size_t k = 0;
    EXPECT_EQ(calls[k].rect, (Rect{0, 0, 1920, 1080}));
    expectRgb(calls[k++].color, 0.5, 0.5, 0.5);

    // A star path has four elements per wedge, starting at the centre with the first corner at
    // angle 0 on the radius.
    auto expectStar = [&](const DrawCall& call, Point centre, double radius, size_t wedges,
                          double level) {
        EXPECT_EQ(call.kind, Kind::FillPath);
        expectRgb(call.color, level, level, level);
        const auto& e = call.path.elements();
        ASSERT_EQ(e.size(), wedges * 4);
        EXPECT_EQ(e[0].point, centre);
        EXPECT_NEAR(e[1].point.x, centre.x + radius, 1e-9);
        EXPECT_NEAR(e[1].point.y, centre.y, 1e-9);
    };
    expectStar(calls[k++], {960, 540}, 486, 72, 0);
    for (int i = 1; i <= 10; ++i) {
        const DrawCall& ring = calls[k++];
        EXPECT_EQ(ring.kind, Kind::StrokePath);
        EXPECT_EQ(ring.lineWidth, 1.0);
        expectRgb(ring.color, 0.5, 0.5, 0.5);
        // Ring i has radius 48.6 times i, so the tenth meets the star's rim at 486; rings are
        // stroked one wide in the background grey.
        const double r = 48.6 * i;
        expectRectNear(ring.path.elements()[0].rect, {960 - r, 540 - r, 2 * r, 2 * r}, 1e-9);
    }
    // The top corners, at y 1080 - 162 = 918, get dark stars straight on the background; the
    // bottom corners get a black square with a star at the brightness on it.
    expectStar(calls[k++], {162, 918}, 162, 36, 0);
    expectStar(calls[k++], {1758, 918}, 162, 36, 0);
    EXPECT_EQ(calls[k].rect, (Rect{0, 0, 324, 324}));
    expectRgb(calls[k++].color, 0, 0, 0);
    expectStar(calls[k++], {162, 162}, 162, 36, 0.5);
    EXPECT_EQ(calls[k].rect, (Rect{1596, 0, 324, 324}));
    expectRgb(calls[k++].color, 0, 0, 0);
    expectStar(calls[k++], {1758, 162}, 162, 36, 0.5);
    // Twenty steps of 21.6 stack from 324 to 756; step i has level 1 - i / 19 scaled by the
    // brightness, so step 0 is the brightness and step 19 is black.
    for (int i = 0; i < 20; ++i) {
        const DrawCall& step = calls[k++];
        expectRectNear(step.rect, {16.2, 324 + 21.6 * i, 129.6, 21.6}, 1e-9);
        const double level = 1 - i / 19.0;
        expectRgb(step.color, level * 0.5, level * 0.5, level * 0.5);
    }
    const DrawCall& gradient = calls[k++];
    EXPECT_EQ(gradient.kind, Kind::Gradient);
    // The gradient mirrors the step column on the right, 1920 - 16.2 - 129.6 = 1774.2, spans the
    // same 432 height and runs from black to the brightness at 90 degrees.
    expectRectNear(gradient.rect, {1774.2, 324, 129.6, 432}, 1e-9);
    EXPECT_EQ(gradient.angle, 90.0);
    ASSERT_EQ(gradient.stops.size(), 2u);
    expectRgb(gradient.stops[0], 0, 0, 0);
    expectRgb(gradient.stops[1], 0.5, 0.5, 0.5);
}

TEST(IsoResolution, StepScaleRunsFromFullLightToFullDark) {
    // At the default brightness the 23 rect fills are the background, the two corner squares and
    // the twenty steps, so fills[3] is the first step at full light and fills[4] is 18 / 19.
    const auto calls = drawPattern(PatternType::isoResolution);
    const auto fills = callsOfKind(calls, Kind::FillRect);
    ASSERT_EQ(fills.size(), 23u);
    expectRgb(fills[3].color, 1, 1, 1);
    expectRgb(fills[4].color, 18.0 / 19, 18.0 / 19, 18.0 / 19);
    expectRgb(fills.back().color, 0, 0, 0);
}

} // namespace
} // namespace kelvaro::testing
