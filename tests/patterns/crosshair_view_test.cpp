// The tracking markers through a recording graphics: the ten marker lines, stroked once.

#include "recording.h"

namespace kelvaro::testing {
namespace {

// A fresh view starts at full brightness, thickness 12 and scale 1.
TEST(CrosshairView, StartsAtItsDefaults) {
    CrosshairView view(Rect{0, 0, 100, 100});
    EXPECT_EQ(view.markerBrightness, 1.0);
    EXPECT_EQ(view.markerThickness, 12.0);
    EXPECT_EQ(view.markerScale, 1.0);
}

// With the defaults the markers are one stroke at the thickness, 12, in white at alpha 0.8. The
// centre cross has arms of 80 around (960, 540); each corner cross sits 150 in from both edges, so
// 1920 - 150 = 1770 and 1080 - 150 = 930, with arms of 50. Each cross gives its horizontal line
// before its vertical one, centre first, then the corners in the order listed.
TEST(CrosshairView, TenLinesInOneStrokeAtEightyPercent) {
    const auto calls = drawMarkers(1920, 1080);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrawCall::Kind::StrokePath);
    EXPECT_EQ(calls[0].lineWidth, 12.0);
    EXPECT_EQ(calls[0].color, Color::withWhite(1.0, 0.8));
    const auto lines = segments(calls[0].path);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].from, (Point{880, 540}));
    EXPECT_EQ(lines[0].to, (Point{1040, 540}));
    EXPECT_EQ(lines[1].from, (Point{960, 460}));
    EXPECT_EQ(lines[1].to, (Point{960, 620}));
    const Point corners[4] = {{150, 150}, {1770, 150}, {150, 930}, {1770, 930}};
    for (int i = 0; i < 4; ++i) {
        const Point c = corners[i];
        EXPECT_EQ(lines[2 + 2 * i].from, (Point{c.x - 50, c.y}));
        EXPECT_EQ(lines[2 + 2 * i].to, (Point{c.x + 50, c.y}));
        EXPECT_EQ(lines[3 + 2 * i].from, (Point{c.x, c.y - 50}));
        EXPECT_EQ(lines[3 + 2 * i].to, (Point{c.x, c.y + 50}));
    }
}

// Expected arm lengths at a scale: 80 and 50 times it.
struct ScaleCase {
    double scale, centreArm, cornerArm;
};

class MarkerScale : public ::testing::TestWithParam<ScaleCase> {};

// Arms grow with the scale around fixed centres; lines[2] is the first corner's horizontal arm and
// lines[9] the last corner's vertical arm.
TEST_P(MarkerScale, ArmsScaleCornersStay) {
    const ScaleCase c = GetParam();
    const auto lines = segments(drawMarkers(1920, 1080, 1.0, 40, c.scale)[0].path);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NEAR(lines[0].from.x, 960 - c.centreArm, 1e-9);
    EXPECT_NEAR(lines[0].to.x, 960 + c.centreArm, 1e-9);
    EXPECT_NEAR(lines[1].from.y, 540 - c.centreArm, 1e-9);
    EXPECT_NEAR(lines[2].from.x, 150 - c.cornerArm, 1e-9);
    EXPECT_NEAR(lines[2].to.x, 150 + c.cornerArm, 1e-9);
    EXPECT_EQ(lines[2].from.y, 150.0);
    EXPECT_NEAR(lines[9].from.y, 930 - c.cornerArm, 1e-9);
    EXPECT_EQ(lines[9].from.x, 1770.0);
}

INSTANTIATE_TEST_SUITE_P(Scales, MarkerScale,
                         ::testing::Values(ScaleCase{1.0, 80, 50}, ScaleCase{3.0, 240, 150},
                                           ScaleCase{0.1, 8, 5}));

// At scale 3 a corner arm is 150, the same as the corner inset, so the outer arms end exactly on
// the view's edges: 150 - 150 = 0 and 1770 + 150 = 1920.
TEST(CrosshairView, ScaleThreeReachesTheNearestEdges) {
    const auto lines = segments(drawMarkers(1920, 1080, 1.0, 12, 3.0)[0].path);
    EXPECT_NEAR(lines[2].from.x, 0, 1e-9);  // (150, 150) arm to the left edge
    EXPECT_NEAR(lines[3].from.y, 0, 1e-9);  // and to the bottom edge
    EXPECT_NEAR(lines[8].to.x, 1920, 1e-9); // (1770, 930) arm to the right edge
    EXPECT_NEAR(lines[9].to.y, 1080, 1e-9); // and to the top edge
}

// Brightness sets the white level while alpha stays 0.8.
TEST(CrosshairView, BrightnessIsTheGreyLevelWhateverThePattern) {
    EXPECT_EQ(drawMarkers(800, 600, 0.0)[0].color, Color::withWhite(0.0, 0.8));
    EXPECT_EQ(drawMarkers(800, 600, 0.5)[0].color, Color::withWhite(0.5, 0.8));
}

TEST(CrosshairView, SmallViewsStillDrawEveryMarker) {
    // The 150 inset is kept even when it exceeds the view, putting corner centres at y 150 and -50
    // on a 100-high view, and all ten lines are still drawn.
    const auto lines = segments(drawMarkers(200, 100)[0].path);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4].from, (Point{0, 150})); // (W - 150, 150) = (50, 150)
}

} // namespace
} // namespace kelvaro::testing
