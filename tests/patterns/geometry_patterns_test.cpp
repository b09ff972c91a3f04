// Geometry patterns through a recording graphics: grid, safe area, circle hatch, focus star,
// VFX markers and checkerboard.

#include "patterns/pattern_drawing.h"
#include "recording.h"

#include <cmath>
#include <numbers>

namespace kelvaro::testing {
namespace {

using Kind = DrawCall::Kind;

// A view size and how many vertical and horizontal grid lines it should get.
struct GridCase {
    double width, height;
    int verticals, horizontals;
};

class GridLines : public ::testing::TestWithParam<GridCase> {};

// Grid and circle hatch share the grid as their first stroke path, two wide, verticals first.
// Lines sit at every multiple of 100 from 0 that is below the far edge and span the whole view:
// 1920 gives 0 to 1900, twenty lines, and 2000 also twenty, with none at 2000 itself.
TEST_P(GridLines, EveryHundredPointsFromTheOriginNoneOnTheFarEdges) {
    const GridCase c = GetParam();
    for (PatternType type : {PatternType::grid, PatternType::circleHatch}) {
        const auto calls = drawPattern(type, {.width = c.width, .height = c.height});
        const auto strokes = callsOfKind(calls, Kind::StrokePath);
        ASSERT_GE(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].lineWidth, 2.0);
        const auto lines = segments(strokes[0].path);
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.verticals + c.horizontals));
        for (int i = 0; i < c.verticals; ++i) {
            EXPECT_EQ(lines[i].from, (Point{i * 100.0, 0}));
            EXPECT_EQ(lines[i].to, (Point{i * 100.0, c.height}));
        }
        for (int j = 0; j < c.horizontals; ++j) {
            EXPECT_EQ(lines[c.verticals + j].from, (Point{0, j * 100.0}));
            EXPECT_EQ(lines[c.verticals + j].to, (Point{c.width, j * 100.0}));
        }
    }
}

// 1080 gives 11 horizontals up to 1000, 100.5 by 99 gives verticals at 0 and 100 but a horizontal
// only at 0, and an empty view gives none.
INSTANTIATE_TEST_SUITE_P(Sizes, GridLines,
                         ::testing::Values(GridCase{1920, 1080, 20, 11},
                                           GridCase{2000, 1000, 20, 10},
                                           GridCase{3840, 2160, 39, 22}, GridCase{100.5, 99, 2, 1},
                                           GridCase{0, 0, 0, 0}));

// The background is a tenth of the brightness, 0.05, and the lines nine tenths, 0.45.
TEST(Grid, ScaledBackgroundAndLines) {
    const auto calls = drawPattern(PatternType::grid, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::FillRect);
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 1920, 1080}));
    expectRgb(calls[0].color, 0.05, 0.05, 0.05);
    EXPECT_EQ(calls[1].kind, Kind::StrokePath);
    expectRgb(calls[1].color, 0.45, 0.45, 0.45);
}

// Only the background follows the brightness; the frames keep pure yellow and red at width 4. The
// yellow frame is 93% of the view, centred, 1920 × 0.93 = 1785.6 wide at an inset of 67.2, and the
// red one 90%, 1728 wide at an inset of 96.
TEST(SafeArea, UnscaledYellowAndRedFramesAt93And90Percent) {
    for (double m : {1.0, 0.5}) {
        const auto calls = drawPattern(PatternType::safeArea, {.brightness = m});
        ASSERT_EQ(calls.size(), 3u);
        expectRgb(calls[0].color, 0.1 * m, 0.1 * m, 0.1 * m);
        EXPECT_EQ(calls[1].kind, Kind::StrokePath);
        EXPECT_EQ(calls[1].color, Color::yellowColor());
        EXPECT_EQ(calls[1].lineWidth, 4.0);
        ASSERT_EQ(calls[1].path.elements().size(), 1u);
        EXPECT_EQ(calls[1].path.elements()[0].op, Path::Op::Rect);
        expectRectNear(calls[1].path.elements()[0].rect, {67.2, 37.8, 1785.6, 1004.4});
        EXPECT_EQ(calls[2].color, Color::redColor());
        EXPECT_EQ(calls[2].lineWidth, 4.0);
        expectRectNear(calls[2].path.elements()[0].rect, {96, 54, 1728, 972});
    }
}

// The circle hatch is the grid's two calls plus one oval stroked four wide in the line grey; its
// 864 diameter is 0.8 of the height, centred at (1920 - 864) / 2 = 528 and (1080 - 864) / 2 = 108.
TEST(CircleHatch, GridThenTheCentredCircle) {
    const auto calls = drawPattern(PatternType::circleHatch, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 3u);
    expectRgb(calls[0].color, 0.05, 0.05, 0.05);
    expectRgb(calls[1].color, 0.45, 0.45, 0.45);
    EXPECT_EQ(calls[2].kind, Kind::StrokePath);
    EXPECT_EQ(calls[2].lineWidth, 4.0);
    expectRgb(calls[2].color, 0.45, 0.45, 0.45);
    ASSERT_EQ(calls[2].path.elements().size(), 1u);
    EXPECT_EQ(calls[2].path.elements()[0].op, Path::Op::Oval);
    expectRectNear(calls[2].path.elements()[0].rect, {528, 108, 864, 864});
}

// The wedges of a star path: centre, first and second corner of each closed triangle.
struct Wedge {
    Point centre, a, b;
};

// Reads elements in groups of four, each Move, Line, Line, Close; a wrong op is reported but the
// group is still collected, and fewer than four trailing elements are skipped.
std::vector<Wedge> wedges(const Path& path) {
    std::vector<Wedge> out;
    const auto& e = path.elements();
    for (size_t i = 0; i + 3 < e.size(); i += 4) {
        EXPECT_EQ(e[i].op, Path::Op::Move);
        EXPECT_EQ(e[i + 1].op, Path::Op::Line);
        EXPECT_EQ(e[i + 2].op, Path::Op::Line);
        EXPECT_EQ(e[i + 3].op, Path::Op::Close);
        out.push_back({e[i].point, e[i + 1].point, e[i + 2].point});
    }
    return out;
}

// Degrees counter-clockwise from the positive x axis, folded into 0 to 360: -90 becomes 270, while
// a value a hair below 0 stays put so a corner at 0 degrees is not read as 360.
double angleOf(Point centre, Point p) {
    double a = std::atan2(p.y - centre.y, p.x - centre.x) * 180 / std::numbers::pi;
    return a < -1e-9 ? a + 360 : a;
}

TEST(FocusStar, EighteenCounterClockwiseWedgesOfOnePath) {
    // Eighteen black wedges on a background at the brightness, each 10 degrees wide starting every
    // 20, with corners at radius 972, 0.9 of the height; the first reaches 960 + 972 = 1932, past
    // the view's right edge.
    const auto calls = drawPattern(PatternType::focusStar, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 1920, 1080}));
    expectRgb(calls[0].color, 0.5, 0.5, 0.5);
    EXPECT_EQ(calls[1].kind, Kind::FillPath);
    expectRgb(calls[1].color, 0, 0, 0);
    const auto w = wedges(calls[1].path);
    ASSERT_EQ(w.size(), 18u);
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].centre, (Point{960, 540}));
        EXPECT_NEAR(std::hypot(w[i].a.x - 960, w[i].a.y - 540), 972, 1e-9);
        EXPECT_NEAR(angleOf(w[i].centre, w[i].a), 20.0 * i, 1e-9);
        EXPECT_NEAR(angleOf(w[i].centre, w[i].b), 20.0 * i + 10, 1e-9);
    }
    EXPECT_NEAR(w[0].a.x, 1932, 1e-9); // the first wedge starts pointing right
    EXPECT_NEAR(w[0].a.y, 540, 1e-9);
    EXPECT_NEAR(angleOf(w.back().centre, w.back().a), 340, 1e-9);
    EXPECT_NEAR(angleOf(w.back().centre, w.back().b), 350, 1e-9);
}

TEST(DrawStar, InvertedStarIsLightAndSpokesHalveIntoWedges) {
    RecordingGraphics graphics;
    // The last argument true records the star at the brightness, 0.5, instead of black; 72 spokes
    // give 36 wedges of 5 degrees starting every 10, so the second wedge ends at 10 + 5 = 15.
    patterns::drawStar(graphics, 0.5, 10, 20, 30, 72, true);
    ASSERT_EQ(graphics.calls.size(), 1u);
    expectRgb(graphics.calls[0].color, 0.5, 0.5, 0.5);
    const auto w = wedges(graphics.calls[0].path);
    ASSERT_EQ(w.size(), 36u);
    EXPECT_NEAR(angleOf(w[1].centre, w[1].b), 15, 1e-9);
}

TEST(Vfx, TwentyFourMarkersOnAThreeHundredPointLattice) {
    // The background is green at the brightness. Markers sit every 300 from 150 while inside the
    // view: x runs to 1650 as 1950 would pass 1920, and y to 1050 as 1350 would pass 1080, giving
    // 6 by 4 = 24 black dots six across.
    const auto calls = drawPattern(PatternType::vfx, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 1u + 24u + 1u);
    expectRgb(calls[0].color, 0, 0.5, 0);
    std::vector<Point> centres;
    for (int i = 0; i < 24; ++i) {
        const DrawCall& dot = calls[1 + i];
        EXPECT_EQ(dot.kind, Kind::FillPath);
        EXPECT_EQ(dot.color, Color::blackColor());
        ASSERT_EQ(dot.path.elements().size(), 1u);
        EXPECT_EQ(dot.path.elements()[0].op, Path::Op::Oval);
        const Rect r = dot.path.elements()[0].rect;
        EXPECT_EQ(r.width, 6.0);
        EXPECT_EQ(r.height, 6.0);
        centres.push_back({r.midX(), r.midY()});
    }
    // x in the outer loop, y in the inner loop.
    const double xs[6] = {150, 450, 750, 1050, 1350, 1650};
    const double ys[4] = {150, 450, 750, 1050};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(centres[static_cast<size_t>(i * 4 + j)], (Point{xs[i], ys[j]}));

    // All crosses come in one stroke after the dots, two lines each for 48, with arms of 20: 150 -
    // 20 = 130 to 170.
    const DrawCall& crosses = calls.back();
    EXPECT_EQ(crosses.kind, Kind::StrokePath);
    EXPECT_EQ(crosses.color, Color::blackColor());
    EXPECT_EQ(crosses.lineWidth, 4.0);
    const auto lines = segments(crosses.path);
    ASSERT_EQ(lines.size(), 48u);
    EXPECT_EQ(lines[0].from, (Point{130, 150}));
    EXPECT_EQ(lines[0].to, (Point{170, 150}));
    EXPECT_EQ(lines[1].from, (Point{150, 130}));
    EXPECT_EQ(lines[1].to, (Point{150, 170}));
}

TEST(Vfx, NoMarkersOnAnEmptyView) {
    // With no room no dot is filled, and any stroke left has an empty path.
    const auto calls = drawPattern(PatternType::vfx, {.width = 0, .height = 0});
    EXPECT_TRUE(callsOfKind(calls, Kind::FillPath).empty());
    for (const auto& c : callsOfKind(calls, Kind::StrokePath))
        EXPECT_TRUE(c.path.empty());
}

TEST(Checkerboard, TwentyByElevenSquaresLightAtTheOrigin) {
    // Squares are 100 across, so 20 columns by 11 rows cover 1920 by 1080 in 220 fills with no
    // separate background; the origin square is at the brightness and neighbours alternate with
    // black.
    const auto calls = drawPattern(PatternType::checkerboard, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 220u);
    // Row by row from the bottom, column by column from the left.
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 100, 100}));
    expectRgb(calls[0].color, 0.5, 0.5, 0.5);
    EXPECT_EQ(calls[1].rect, (Rect{100, 0, 100, 100}));
    expectRgb(calls[1].color, 0, 0, 0);
    EXPECT_EQ(calls[20].rect, (Rect{0, 100, 100, 100}));
    expectRgb(calls[20].color, 0, 0, 0);
    // The last square reaches past both far edges.
    const Rect last = calls.back().rect;
    EXPECT_EQ(last, (Rect{1900, 1000, 100, 100}));
    EXPECT_EQ(1080 - last.y, 80.0); // visible part of the top row
    EXPECT_EQ(1920 - last.x, 20.0); // and of the right column
}

TEST(Checkerboard, NothingOnAnEmptyView) {
    // A zero width yields no calls at all, not even a background fill.
    EXPECT_TRUE(drawPattern(PatternType::checkerboard, {.width = 0, .height = 50}).empty());
}

} // namespace
} // namespace kelvaro::testing
