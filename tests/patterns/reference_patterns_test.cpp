// Reference and tone patterns through a recording graphics: solid, SMPTE 100 % and 70 % bars,
// PLUGE, grey ramp and colour gradient.

#include "recording.h"

namespace kelvaro::testing {
namespace {

using Kind = DrawCall::Kind;

// The test never calls setPatternType, yet it gets a single FillRect, so the view starts on the
// solid pattern. The dirty rectangle is filled, not the view's bounds. Each channel is 0.7 × 0.1 =
// 0.07.
TEST(SolidPattern, FillsTheDirtyRectangleWithTheScaledColour) {
    headless::VirtualRunLoop runLoop;
    auto view = std::make_shared<PatternView>(Rect{0, 0, 1920, 1080}, runLoop);
    view->setSolidColor(Color::rgb(0.7, 0.7, 0.7)); // "Light Grey"
    view->setBrightnessMult(0.1);
    RecordingGraphics graphics;
    view->draw(graphics, {10, 20, 300, 400});
    ASSERT_EQ(graphics.calls.size(), 1u);
    EXPECT_EQ(graphics.calls[0].kind, Kind::FillRect);
    EXPECT_EQ(graphics.calls[0].rect, (Rect{10, 20, 300, 400}));
    expectRgb(graphics.calls[0].color, 0.07, 0.07, 0.07);
}

TEST(SolidPattern, DropsTheColoursOwnAlpha) {
    // The 0.25 alpha given here is dropped, and expectRgb requires an alpha of 1.
    const auto calls = drawPattern(PatternType::solid, {.solidColor = Color::rgb(0, 1, 0, 0.25)});
    ASSERT_EQ(calls.size(), 1u);
    expectRgb(calls[0].color, 0, 1, 0);
}

TEST(SmpteBars, SevenFullHeightBarsEndingAtTheRightEdge) {
    const auto calls = drawPattern(PatternType::smpte);
    ASSERT_EQ(calls.size(), 7u);
    const double colours[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                  {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(calls[i].kind, Kind::FillRect);
        // Each bar is 1920 / 7 ≈ 274.2857 wide and starts at i times that width. The seventh bar
        // starts at about 1645.71.
        expectRectNear(calls[i].rect, {i * 1920.0 / 7, 0, 274.2857142857143, 1080});
        expectRgb(calls[i].color, colours[i][0], colours[i][1], colours[i][2]);
    }
    // This is exact equality, with no tolerance, so the last bar's right edge must land precisely
    // on the view's edge.
    EXPECT_EQ(calls[6].rect.maxX(), 1920.0);
}

TEST(SmpteBars, HalfBrightnessScalesTheWhiteBar) {
    const auto calls = drawPattern(PatternType::smpte, {.brightness = 0.5});
    expectRgb(calls[0].color, 0.5, 0.5, 0.5);
    // Bar 5 is red, so only its red channel drops to 0.5 and the other two stay 0.
    expectRgb(calls[5].color, 0.5, 0, 0);
}

TEST(Smpte70Bars, BandsAtTheirHeights) {
    const auto calls = drawPattern(PatternType::smpte70);
    ASSERT_EQ(calls.size(), 21u);
    for (int i = 0; i < 7; ++i) {
        // Calls 0–6 are the tall bars, 720 high from y 360. Calls 7–13 are the short band, 90 high
        // from y 270. All use the 70 % level, and the short band starts with blue and ends with
        // grey.
        expectRectNear(calls[i].rect, {i * 1920.0 / 7, 360, 1920.0 / 7, 720});
        expectRectNear(calls[7 + i].rect, {i * 1920.0 / 7, 270, 1920.0 / 7, 90});
    }
    expectRgb(calls[0].color, 0.7, 0.7, 0.7);
    expectRgb(calls[6].color, 0, 0, 0.7);
    expectRgb(calls[7].color, 0, 0, 0.7);
    expectRgb(calls[13].color, 0.7, 0.7, 0.7);
}

TEST(Smpte70Bars, BottomBandInOrderWithPlugeStrips) {
    const auto calls = drawPattern(PatternType::smpte70);
    ASSERT_EQ(calls.size(), 21u);
    const double b = 1920.0 / 7;
    struct Block {
        double r, g, bl;
        Rect rect;
    };
    // With b = 1920 / 7, the first block is 1.25b wide. The next two are b wide each. The fourth
    // block fills the rest from 3.25b ≈ 891.43 to 1920. The three strips are then drawn over it at
    // 4.3b, 4.6b and 4.9b, each 0.3b ≈ 82.29 wide. The tolerance of 0.005 allows for these
    // two-decimal figures.
    const Block blocks[7] = {
        {0, 0.15, 0.3, {0, 0, 1.25 * b, 270}},        {1, 1, 1, {1.25 * b, 0, b, 270}},
        {0.15, 0, 0.3, {2.25 * b, 0, b, 270}},        {0, 0, 0, {891.43, 0, 1028.57, 270}},
        {0.02, 0.02, 0.02, {1179.43, 0, 82.29, 270}}, {0, 0, 0, {1261.71, 0, 82.29, 270}},
        {0.08, 0.08, 0.08, {1344.0, 0, 82.29, 270}},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        expectRectNear(calls[14 + i].rect, blocks[i].rect, 0.005);
        expectRgb(calls[14 + i].color, blocks[i].r, blocks[i].g, blocks[i].bl);
    }
    // Call 17 is the wide black block, and its right edge must reach 1920.
    EXPECT_NEAR(calls[17].rect.maxX(), 1920.0, 1e-9);
}

TEST(Smpte70Bars, HalfBrightnessScalesEveryBlock) {
    const auto calls = drawPattern(PatternType::smpte70, {.brightness = 0.5});
    expectRgb(calls[0].color, 0.35, 0.35, 0.35);
    // Call 15 is the white block of the bottom band. It is scaled from 1.0, not from the 0.7 level
    // the bars use.
    expectRgb(calls[15].color, 0.5, 0.5, 0.5); // the white block is full level, scaled
}

TEST(Pluge, ThreeBarsOnUnscaledBlack) {
    for (double m : {1.0, 0.5}) {
        SCOPED_TRACE(m);
        const auto calls = drawPattern(PatternType::pluge, {.brightness = m});
        ASSERT_EQ(calls.size(), 4u);
        // The background covers the whole view in pure black at every multiplier; only the two
        // grey bars scale.
        EXPECT_EQ(calls[0].rect, (Rect{0, 0, 1920, 1080}));
        EXPECT_EQ(calls[0].color, Color::blackColor());
        // Three bars 128 wide run from 768 to 1152, centred on x 960. Each is 540 high from y 270,
        // so they are centred vertically in the 1080 height.
        const double xs[3] = {768, 896, 1024};
        for (int i = 0; i < 3; ++i)
            expectRectNear(calls[1 + i].rect, {xs[i], 270, 128, 540});
        expectRgb(calls[1].color, 0.02 * m, 0.02 * m, 0.02 * m);
        EXPECT_EQ(calls[2].color, Color::blackColor());
        expectRgb(calls[3].color, 0.08 * m, 0.08 * m, 0.08 * m);
    }
}

TEST(GrayscaleRamp, BlackToScaledWhiteLeftToRight) {
    const auto calls = drawPattern(PatternType::grayscale, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::Gradient);
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 1920, 1080}));
    // An angle of 0 with two stops gives a ramp from black on the left to the brightness level on
    // the right.
    EXPECT_EQ(calls[0].angle, 0.0);
    ASSERT_EQ(calls[0].stops.size(), 2u);
    expectRgb(calls[0].stops[0], 0, 0, 0);
    expectRgb(calls[0].stops[1], 0.5, 0.5, 0.5);
}

TEST(ColorGradient, SevenScaledNamedStopsFromRedToRed) {
    const auto calls = drawPattern(PatternType::colorGradient, {.brightness = 0.5});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::Gradient);
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(calls[0].angle, 0.0);
    const double named[7][3] = {{1, 0, 0}, {1, 0.5, 0},   {1, 1, 0}, {0, 1, 0},
                                {0, 0, 1}, {0.5, 0, 0.5}, {1, 0, 0}};
    ASSERT_EQ(calls[0].stops.size(), 7u);
    for (int i = 0; i < 7; ++i)
        expectRgb(calls[0].stops[i], named[i][0] * 0.5, named[i][1] * 0.5, named[i][2] * 0.5);
    // The first and last stops are both red, so the two ends of the gradient match.
    EXPECT_EQ(calls[0].stops.front(), calls[0].stops.back());
}

} // namespace
} // namespace kelvaro::testing
