// The sixteen patterns with the markers over them, drawn by the raster: in bands on
// every core exactly as on one thread, and as the rasteriser drew them before its
// coverage went fixed point.

#include "patterns/crosshair_view.h"
#include "patterns/pattern_view.h"
#include "platform/headless/run_loop.h"
#include "raster/view_drawing.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kelvaro::raster {
namespace {

constexpr int kPatterns = 16;

// The card the reference pictures show: every pattern at 70 % brightness with a
// light blue solid colour, the motion square off the centre by a fraction of a
// pixel, and thick grey markers over it.
std::shared_ptr<PatternView> card(int type, int w, int h, headless::VirtualRunLoop& runLoop) {
    const Rect frame{0, 0, double(w), double(h)};
    auto view = std::make_shared<PatternView>(frame, runLoop);
    view->setPatternType(static_cast<PatternType>(type));
    view->setBrightnessMult(0.7);
    view->setSolidColor(Color::rgb(0.3, 0.6, 0.9));
    view->setMotionBlurX(w / 2.0 - 100.25);
    auto markers = std::make_shared<CrosshairView>(frame);
    markers->markerThickness = 9.5;
    markers->markerBrightness = 0.6;
    view->addSubview(markers);
    return view;
}

int channelDifference(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return d;
}

// Banded drawing shares the rows out over the threads in shares of its own
// choosing; every row must come out as one thread draws it, for every pattern,
// with the clip cutting the bands unevenly, and again when the frame is drawn from
// the coverage its shares kept.
class BandedDrawing : public ::testing::TestWithParam<int> {};

TEST_P(BandedDrawing, EveryCoreDrawsThePixelsOfOneThread) {
    for (auto [w, h] : {std::pair{1931, 1087}, std::pair{640, 360}}) {
        headless::VirtualRunLoop runLoop;
        auto view = card(GetParam(), w, h, runLoop);
        Image one = renderView(*view, w, h, PixelGraphics::Threads::One);
        ASSERT_FALSE(one.isNull());
        for (int time = 1; time <= 3; ++time) {
            Image all = renderView(*view, w, h, PixelGraphics::Threads::AllCores);
            EXPECT_TRUE(one.pixels == all.pixels) << w << "x" << h << ", drawn " << time << "x";
        }

        // Two clip rectangles, one call at a time against one batch.
        const std::vector<PixelRect> clips{{0, 0, w, h * 2 / 3}, {w / 5, h * 2 / 3, w * 4 / 5, h}};
        Image calls = makeImage(w, h, 0xff000000u), batch = makeImage(w, h, 0xff000000u);
        PixelGraphics single(calls.surface(), h, {}, clips, PixelGraphics::Threads::One);
        view->draw(single, view->bounds());
        PixelGraphics banded(batch.surface(), h, {}, clips, PixelGraphics::Threads::AllCores);
        banded.drawBatched([&](Graphics& g) { view->draw(g, view->bounds()); });
        EXPECT_TRUE(calls.pixels == batch.pixels) << "clipped, " << w << "x" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPatterns, BandedDrawing, ::testing::Range(0, kPatterns));

// The reference pictures: tests/data/raster/patterns_WxH.raw.gz, a 16-byte header
// ("KRLE", width, height, count, little-endian 32-bit) and then, for each pattern in
// PatternType's order, its rows top-down as 0xAARRGGBB words. They were drawn
// through QtGraphics by the rasteriser of commit 03e364c, whose coverage was
// floating point, one thread, before the raster became a library of its own.
std::vector<std::uint32_t> readReference(const std::string& name, int& w, int& h, int& count) {
    const std::string path = std::string(KELVARO_TEST_DATA) + "/raster/" + name;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return {};
    std::uint32_t header[4] = {};
    std::vector<std::uint32_t> words;
    if (gzread(file, header, sizeof header) == int(sizeof header) && header[0] == 0x454c524bu) {
        w = int(header[1]);
        h = int(header[2]);
        count = int(header[3]);
        words.resize(size_t(w) * size_t(h) * size_t(count));
        const auto bytes = static_cast<unsigned>(words.size() * 4);
        if (gzread(file, words.data(), bytes) != int(bytes))
            words.clear();
    }
    gzclose(file);
    return words;
}

class ReferencePictures : public ::testing::TestWithParam<const char*> {};

// Fixed-point coverage rounds a pixel's coverage to a 65536th before it becomes
// one of 256 levels, where floating point carried about seven digits: where the
// exact coverage falls within that rounding of half a level, the level can come
// out one higher or lower. So a pixel may differ by one level, and only where the
// picture itself changes (an antialiased edge); everywhere else it is exact.
TEST_P(ReferencePictures, MatchWithinOneLevelAlongEdges) {
    int w = 0, h = 0, count = 0;
    const std::vector<std::uint32_t> reference = readReference(GetParam(), w, h, count);
    ASSERT_FALSE(reference.empty()) << GetParam();
    ASSERT_EQ(count, kPatterns);
    for (int type = 0; type < kPatterns; ++type) {
        headless::VirtualRunLoop runLoop;
        auto view = card(type, w, h, runLoop);
        const Image image = renderView(*view, w, h);
        const std::uint32_t* expected = reference.data() + size_t(type) * size_t(w) * size_t(h);
        auto ref = [&](int x, int y) { return expected[size_t(y) * size_t(w) + size_t(x)]; };
        int differing = 0, worst = 0, offEdge = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d = channelDifference(image.pixel(x, y), ref(x, y));
                if (!d)
                    continue;
                ++differing;
                worst = std::max(worst, d);
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h && ref(nx, ny) != ref(x, y))
                            edge = true;
                    }
                offEdge += !edge;
            }
        EXPECT_LE(worst, 1) << "pattern " << type << ": " << differing << " pixels differ";
        EXPECT_EQ(offEdge, 0) << "pattern " << type;
    }
}

INSTANTIATE_TEST_SUITE_P(TwoSizes, ReferencePictures,
                         ::testing::Values("patterns_640x360.raw.gz", "patterns_397x223.raw.gz"));

} // namespace
} // namespace kelvaro::raster
