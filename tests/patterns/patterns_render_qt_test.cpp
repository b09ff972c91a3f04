// The sixteen patterns and the markers rendered through QtGraphics, checked by
// pixels: a few strong probes per pattern that catch a flipped y axis, a clockwise
// star, misaligned tiles, scaled named colours and alpha applied twice.

#include "patterns/crosshair_view.h"
#include "patterns/pattern_titles.h"
#include "patterns/pattern_view.h"
#include "platform/desktop/graphics.h"
#include "platform/desktop/render.h"
#include "platform/headless/run_loop.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace kelvaro::desktop {
namespace {

// Card: one rendering setup. The defaults are full HD, full brightness, a 0.3 grey solid colour,
// no motion blur offset and markers hidden. Cases build it by aggregate initialisation in
// declaration order, so a case that turns markers on must spell out every field before it.
struct Card {
    PatternType type;
    double brightness = 1.0;
    int width = 1920;
    int height = 1080;
    Color solidColor = Color::rgb(0.3, 0.3, 0.3);
    double motionBlurX = 0;
    bool markers = false;
};

// render: builds a PatternView over the whole card with a run loop of its own and applies each
// card setting. It always attaches a CrosshairView as a subview, so every case draws through the
// same view tree; the image comes from renderView at the card's size.
QImage render(const Card& card) {
    headless::VirtualRunLoop runLoop;
    const Rect frame{0, 0, double(card.width), double(card.height)};
    auto view = std::make_shared<PatternView>(frame, runLoop);
    view->setPatternType(card.type);
    view->setBrightnessMult(card.brightness);
    view->setSolidColor(card.solidColor);
    view->setMotionBlurX(card.motionBlurX);
    auto markers = std::make_shared<CrosshairView>(frame);
    // The marker view is hidden rather than left out, so the hidden flag alone decides whether the
    // overlay paints.
    markers->setHidden(!card.markers);
    view->addSubview(markers);
    return renderView(*view, card.width, card.height);
}

// A probe: the pixel holding the view point (x + 0.5, y + 0.5), y up, and the
// colour expected there within a tolerance per component.
struct Probe {
    // The column, and the row counted upwards from the bottom edge; the test flips it into
    // QImage's top-down rows.
    int x, y;
    int r, g, b;
    // The absolute difference allowed in each of r, g and b; zero demands an exact match.
    int tolerance = 0;
};

struct PixelCase {
    std::string name;
    Card card;
    std::vector<Probe> probes;
};

// PrintTo: lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

// A probe at a polar position around a centre, as the stars are checked.
Probe polar(double cx, double cy, double radius, double degrees, int level) {
    // Angle 0 points along +x and angles grow counter-clockwise in the y-up view. For example,
    // polar(960, 540, 300, 15, 255) gives 960 + 289.78 and 540 + 77.65, floored to pixel (1249,
    // 617), expected white with no tolerance.
    const double a = degrees * std::numbers::pi / 180;
    return {int(std::floor(cx + radius * std::cos(a))),
            int(std::floor(cy + radius * std::sin(a))),
            level,
            level,
            level,
            0};
}

// pixelCases: a function-local static, so ValuesIn and the test bodies share one table built on
// first use. Expected levels are the exact values rounded: 0.3 grey gives 0.3 × 255 = 76.5,
// written as 77, and 0.7 grey at 10 % gives 17.85, written as 18.
const std::vector<PixelCase>& pixelCases() {
    // In the markers case the ground is black, so 204 = 0.8 × 255 is the markers' own level
    // wherever they cover a pixel fully. The last iso probe borrows only the x and y of a polar
    // point and widens the tolerance to 10.
    static const std::vector<PixelCase> cases{
        {"solid dark grey", {PatternType::solid}, {{0, 0, 77, 77, 77}, {1919, 1079, 77, 77, 77}}},
        {"solid light grey at 10%",
         {PatternType::solid, 0.1, 64, 64, Color::rgb(0.7, 0.7, 0.7)},
         {{5, 5, 18, 18, 18}}},
        {"smpte bars left to right, fractional edges",
         {PatternType::smpte},
         // Bar edges lie inside pixels; each bar covers its share over the black window.
         {{273, 500, 255, 255, 255},
          {274, 500, 203, 203, 21, 1},
          {275, 500, 255, 255, 0},
          {1919, 500, 0, 0, 255},
          {0, 0, 255, 255, 255}}},
        {"smpte 70 top band at the top", // a flipped y axis puts the bottom band here
         {PatternType::smpte70},
         {{10, 1079, 179, 179, 179},
          {10, 360, 179, 179, 179},
          {10, 359, 0, 0, 179},
          {10, 270, 0, 0, 179},
          {10, 269, 0, 38, 77},
          {10, 0, 0, 38, 77},
          {400, 100, 255, 255, 255},
          {1200, 100, 5, 5, 5},
          {1300, 100, 0, 0, 0},
          {1400, 100, 20, 20, 20},
          {1919, 100, 0, 0, 0}}},
        {"pluge at half brightness on unscaled black",
         {PatternType::pluge, 0.5},
         {{10, 10, 0, 0, 0},
          {800, 540, 3, 3, 3},
          {950, 540, 0, 0, 0},
          {1100, 540, 10, 10, 10},
          {800, 269, 0, 0, 0},
          {800, 270, 3, 3, 3},
          {800, 809, 3, 3, 3},
          {800, 810, 0, 0, 0}}},
        {"grey ramp black to scaled white",
         {PatternType::grayscale, 0.5},
         {{0, 500, 0, 0, 0},
          {1919, 500, 127, 127, 127},
          {959, 0, 64, 64, 64},
          {959, 1079, 64, 64, 64}}},
        {"colour gradient red to red through evenly spaced stops",
         {PatternType::colorGradient},
         {{0, 500, 255, 0, 0, 1},
          {1919, 500, 255, 0, 0, 1},
          {320, 10, 255, 128, 0, 1},
          {640, 10, 255, 255, 0, 1},
          {960, 10, 0, 255, 0, 1},
          {1280, 10, 0, 0, 255, 1},
          {1600, 10, 128, 0, 128, 1}}},
        {"grid from the origin, none on the far edges",
         {PatternType::grid},
         {{0, 550, 230, 230, 230},
          {1, 550, 26, 26, 26},
          {99, 550, 230, 230, 230},
          {1919, 550, 26, 26, 26},
          {550, 0, 230, 230, 230},
          {550, 1079, 26, 26, 26},
          {550, 999, 230, 230, 230}}},
        {"safe area frames stay yellow and red at half brightness",
         {PatternType::safeArea, 0.5},
         {{67, 540, 255, 255, 0},
          {1852, 540, 255, 255, 0},
          {960, 37, 255, 255, 0},
          {95, 540, 255, 0, 0},
          {1824, 540, 255, 0, 0},
          {960, 1025, 255, 0, 0},
          {960, 540, 13, 13, 13},
          {10, 10, 13, 13, 13}}},
        {"circle hatch circle",
         {PatternType::circleHatch},
         {{1392, 540, 230, 230, 230},
          {1387, 540, 26, 26, 26},
          {960, 105, 26, 26, 26, 2},
          {960, 107, 230, 230, 230},
          {960, 109, 230, 230, 230, 2},
          {960, 111, 26, 26, 26}}},
        {"focus star runs counter-clockwise from angle 0",
         {PatternType::focusStar},
         {polar(960, 540, 300, 5, 0),
          polar(960, 540, 300, 15, 255),
          polar(960, 540, 300, 345, 0),
          polar(960, 540, 300, 355, 255),
          polar(960, 540, 300, 95, 255),
          polar(960, 540, 300, 105, 0),
          {1900, 548, 0, 0, 0},
          {1900, 532, 255, 255, 255}}},
        {"vfx markers stay black on scaled green",
         {PatternType::vfx, 0.5},
         {{10, 10, 0, 128, 0},
          {150, 150, 0, 0, 0},
          {168, 150, 0, 0, 0},
          {150, 131, 0, 0, 0},
          {150, 173, 0, 128, 0},
          {1650, 1050, 0, 0, 0},
          {1950 - 300, 1050 + 25, 0, 128, 0}}},
        {"checkerboard light at the origin",
         {PatternType::checkerboard},
         {{50, 50, 255, 255, 255},
          {150, 50, 0, 0, 0},
          {50, 150, 0, 0, 0},
          {1910, 1075, 0, 0, 0},
          {1850, 1005, 255, 255, 255}}},
        {"motion blur square",
         {PatternType::motionBlur, 0.3, 1920, 1080, {}, 1720},
         {{1720, 440, 77, 77, 77},
          {1919, 639, 77, 77, 77},
          {1719, 540, 8, 8, 8},
          {1800, 439, 8, 8, 8},
          {1800, 640, 8, 8, 8}}},
        {"pixel grid dark at the origin on an odd height",
         {PatternType::pixelGrid, 1.0, 9, 7},
         {{0, 0, 0, 0, 0},
          {1, 0, 255, 255, 255},
          {0, 1, 255, 255, 255},
          {1, 1, 0, 0, 0},
          {8, 6, 0, 0, 0},
          {7, 6, 255, 255, 255}}},
        {"line pairs dark columns left, dark rows right",
         {PatternType::linePairs, 0.5, 10, 7},
         {{0, 3, 0, 0, 0},
          {1, 3, 128, 128, 128},
          {4, 6, 0, 0, 0},
          {5, 0, 0, 0, 0},
          {5, 1, 128, 128, 128},
          {9, 6, 0, 0, 0},
          {9, 5, 128, 128, 128}}},
        {"iso chart scales and stars",
         {PatternType::isoResolution},
         {{80, 330, 255, 255, 255},
          {80, 750, 0, 0, 0},
          {1840, 330, 4, 4, 4, 4},
          {1840, 750, 250, 250, 250, 4},
          {15, 540, 255, 255, 255}, // beside the step scale
          polar(162, 162, 100, 2.5, 255),
          polar(162, 162, 100, 7.5, 0), // light wedges on the dark square
          polar(1758, 162, 100, 2.5, 255),
          polar(1758, 162, 100, 7.5, 0),
          polar(162, 918, 100, 2.5, 0),
          polar(162, 918, 100, 7.5, 255), // dark wedges on the light ground
          polar(960, 540, 300, 1.25, 0),
          polar(960, 540, 300, 3.75, 255), // the centre star
          {polar(960, 540, 291.6, 1.25, 255).x, polar(960, 540, 291.6, 1.25, 255).y, 255, 255, 255,
           10}}}, // a ring across a dark wedge
        {"markers at 80 % once where the arms cross",
         {PatternType::solid, 1.0, 1920, 1080, Color::rgb(0, 0, 0), 0, true},
         {{900, 540, 204, 204, 204},
          {960, 540, 204, 204, 204},
          {960, 600, 204, 204, 204},
          {150, 150, 204, 204, 204},
          {1770, 930, 204, 204, 204},
          {900, 547, 0, 0, 0},
          {1041, 540, 0, 0, 0}}},
    };
    // Returned by reference; the static outlives every test, so the vector that ValuesIn copies
    // from stays valid.
    return cases;
}

// Parameterised over PixelCase; each row of the table becomes its own test.
class PatternPixels : public ::testing::TestWithParam<PixelCase> {};

// Probes: renders the case's card once and checks every probe against that single image.
TEST_P(PatternPixels, Probes) {
    const PixelCase& c = GetParam();
    const QImage image = render(c.card);
    // ASSERT ends the case before pixel() reads outside a wrongly sized image.
    ASSERT_EQ(image.width(), c.card.width);
    for (const Probe& p : c.probes) {
        // This flips view rows (y up) into image rows (y down): on a 1080-high card, y = 0 reads
        // row 1079 and y = 1079 reads row 0.
        const QRgb px = image.pixel(p.x, c.card.height - 1 - p.y);
        // The trace is attached to all three component checks, so a failure shows the whole
        // colour, not just the one channel that failed.
        SCOPED_TRACE(::testing::Message()
                     << "pixel is " << qRed(px) << "," << qGreen(px) << "," << qBlue(px));
        EXPECT_NEAR(qRed(px), p.r, p.tolerance) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(qGreen(px), p.g, p.tolerance) << "at " << p.x << "," << p.y;
        EXPECT_NEAR(qBlue(px), p.b, p.tolerance) << "at " << p.x << "," << p.y;
    }
}

// Test names come from the case names. Every character that is not a letter or digit becomes an
// underscore, so "solid light grey at 10%" becomes solid_light_grey_at_10_. Names must stay
// distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Patterns, PatternPixels, ::testing::ValuesIn(pixelCases()),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// The brightness multiplier halves the white pattern to 127.5, which is 128, but leaves the
// markers alone. Black markers at 80 % opacity then leave 0.2 × 127.5 = 25.5, which is 26, at the
// crosshair centre, while a pixel away from the markers keeps 128.
TEST(MarkerPixels, OverAWhiteGroundBlackMarkersShowTwentyPercent) {
    headless::VirtualRunLoop runLoop;
    auto view = std::make_shared<PatternView>(Rect{0, 0, 800, 600}, runLoop);
    view->setSolidColor(Color::rgb(1, 1, 1));
    view->setBrightnessMult(0.5); // does not reach the markers
    auto markers = std::make_shared<CrosshairView>(Rect{0, 0, 800, 600});
    // A marker brightness of 0 draws black markers, so the centre pixel shows only how much of the
    // ground their alpha lets through.
    markers->markerBrightness = 0;
    view->addSubview(markers);
    const QImage image = renderView(*view, 800, 600);
    EXPECT_EQ(image.pixel(400, 300), qRgb(26, 26, 26)); // 0.5 white under 0.8 black
    EXPECT_EQ(image.pixel(10, 10), qRgb(128, 128, 128));
    markers->setHidden(true);
    // The same view is rendered again after hiding the markers, so the hidden flag alone must
    // remove the overlay and restore the plain ground.
    EXPECT_EQ(renderView(*view, 800, 600).pixel(400, 300), qRgb(128, 128, 128));
}

// Our rasteriser and QPainter's primitives draw the same figures: every pattern
// matches within antialiasing differences at edges.
class RasterAgreement : public ::testing::TestWithParam<int> {};

// DirectAndQPainterMatch: each pattern type is drawn twice into black RGB32 images of the same
// size, once with Raster::Automatic and once forced through QPainter. The setup uses a coloured
// solid, 0.8 brightness, a motion blur offset and thicker markers drawn on top. The images are
// then compared pixel by pixel.
TEST_P(RasterAgreement, DirectAndQPainterMatch) {
    // The instantiation's Range(0, 16) turns indices 0 to 15 into pattern types.
    const auto type = static_cast<PatternType>(GetParam());
    // Sizes on which no two markers overlap: where two partly covered edges meet in
    // a pixel QPainter adds their coverage up, where ours takes their union.
    for (auto [w, h] : {std::pair{640, 480}, std::pair{721, 483}}) {
        // A fresh run loop and view for each size, so nothing from the first render carries into
        // the second.
        headless::VirtualRunLoop runLoop;
        auto view = std::make_shared<PatternView>(Rect{0, 0, double(w), double(h)}, runLoop);
        view->setPatternType(type);
        view->setSolidColor(Color::rgb(0.3, 0.6, 0.9));
        view->setBrightnessMult(0.8);
        view->setMotionBlurX(33.3);
        // The markers are drawn straight after the view with the same graphics instead of as a
        // subview, so both raster paths are compared on them too.
        CrosshairView markers(Rect{0, 0, double(w), double(h)});
        markers.markerThickness = 7.5;
        QImage images[2];
        for (int i = 0; i < 2; ++i) {
            images[i] = QImage(w, h, QImage::Format_RGB32);
            images[i].fill(Qt::black);
            QPainter painter(&images[i]);
            // The image height is passed so that QtGraphics can flip the y-up view into the
            // painter's top-down rows.
            QtGraphics graphics(
                painter, h, i == 0 ? QtGraphics::Raster::Automatic : QtGraphics::Raster::Painter);
            view->draw(graphics, view->bounds());
            markers.draw(graphics, markers.bounds());
        }
        // differing counts pixels whose largest channel difference exceeds 32; maxDiff only feeds
        // the failure message. The budget w * h / 2000 is 153 pixels at 640 × 480 and 174 at 721 ×
        // 483, by integer division.
        int differing = 0, maxDiff = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb a = images[0].pixel(x, y), b = images[1].pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
                maxDiff = std::max(maxDiff, d);
                differing += d > 32;
            }
        // Edge pixels may differ in their antialiasing (QPainter's circles stray up to
        // 20 levels from the exact coverage, ours 3); the figures may not.
        EXPECT_LE(differing, w * h / 2000) << w << "x" << h << ", largest difference " << maxDiff;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPatterns, RasterAgreement, ::testing::Range(0, 16));

// Painting a batch band by band gives exactly the pixels of painting each call in
// turn, with a clip that cuts the bands unevenly.
class BatchedDrawing : public ::testing::TestWithParam<int> {};

// A large odd-sized image is drawn twice into the same clip, once call by call and once through
// drawBatched. The clip joins a full-width band 700 rows high with a 1000 × 437 block from (300,
// 650). The block overlaps the band by 50 rows and reaches the bottom edge at 1087.
TEST_P(BatchedDrawing, PaintsTheSamePixelsAsOneCallAtATime) {
    const int w = 1931, h = 1087;
    headless::VirtualRunLoop runLoop;
    auto view = std::make_shared<PatternView>(Rect{0, 0, double(w), double(h)}, runLoop);
    view->setPatternType(static_cast<PatternType>(GetParam()));
    view->setBrightnessMult(0.7);
    view->setMotionBlurX(911.5);
    CrosshairView markers(Rect{0, 0, double(w), double(h)});
    markers.markerThickness = 9.5;
    QImage images[2];
    for (int batched = 0; batched < 2; ++batched) {
        images[batched] = QImage(w, h, QImage::Format_RGB32);
        images[batched].fill(Qt::black);
        QPainter painter(&images[batched]);
        painter.setClipRegion(QRegion(0, 0, w, 700) + QRegion(300, 650, 1000, 437));
        // Both images use the same default raster mode, so only the batching differs between them.
        QtGraphics graphics(painter, h);
        // The same lambda is either called directly or handed to drawBatched, so both paths issue
        // identical drawing calls.
        auto draw = [&](Graphics& g) {
            view->draw(g, view->bounds());
            markers.draw(g, markers.bounds());
        };
        if (batched)
            graphics.drawBatched(draw);
        else
            draw(graphics);
    }
    // QImage equality compares every pixel, so batching may not change a single level anywhere
    // inside the clip.
    EXPECT_TRUE(images[0] == images[1]);
}

INSTANTIATE_TEST_SUITE_P(AllPatterns, BatchedDrawing, ::testing::Range(0, 16));

} // namespace
} // namespace kelvaro::desktop
