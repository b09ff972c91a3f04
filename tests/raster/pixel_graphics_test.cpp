// The Qt-free raster: coverage, the non-zero rule, clips and placement, sweeps that
// start at any row, and the path rules every backend shares.

#include "raster/path_walker.h"
#include "raster/pixel_graphics.h"
#include "raster/scanline_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace kelvaro::raster {
namespace {

using Draw = std::function<void(Graphics&)>;

Image paint(int w, int h, const Draw& draw, std::uint32_t background = 0xff000000u) {
    Image image = makeImage(w, h, background);
    PixelGraphics graphics(image.surface(), h);
    draw(graphics);
    return image;
}

int red(std::uint32_t p) {
    return static_cast<int>((p >> 16) & 0xff);
}

// The pixel holding the view point (x + 0.5, y + 0.5), y up.
std::uint32_t at(const Image& image, int x, int yUp) {
    return image.pixel(x, image.height - 1 - yUp);
}

double redSum(const Image& image) {
    double sum = 0;
    for (std::uint32_t p : image.pixels)
        sum += red(p) / 255.0;
    return sum;
}

Path polygon(std::initializer_list<Point> points) {
    Path p;
    bool first = true;
    for (Point q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    p.close();
    return p;
}

// A star of n thin wedges: many edges in every row, most of them shallow near the
// tips and steep near the centre.
Path star(double cx, double cy, double radius, int wedges) {
    Path p;
    for (int i = 0; i < wedges; ++i) {
        const double a0 = 2 * std::numbers::pi * i / wedges;
        const double a1 = a0 + std::numbers::pi / wedges;
        p.moveTo({cx, cy});
        p.lineTo({cx + radius * std::cos(a0), cy + radius * std::sin(a0)});
        p.lineTo({cx + radius * std::cos(a1), cy + radius * std::sin(a1)});
        p.close();
    }
    return p;
}

struct AreaCase {
    std::string name;
    Draw draw;
    double area; // in pixels, of white over black
    double tolerance;
};

void PrintTo(const AreaCase& c, std::ostream* os) {
    *os << c.name;
}

class CoverageArea : public ::testing::TestWithParam<AreaCase> {};

// The coverage of every pixel adds up to the area of the figure: a fault in the
// cells' cover or area, in the fixed-point heights or in the left-side clipping
// shows as area gained or lost.
TEST_P(CoverageArea, AddsUpToTheFiguresArea) {
    const AreaCase& c = GetParam();
    const Image image = paint(64, 48, c.draw);
    EXPECT_NEAR(redSum(image), c.area, c.tolerance);
}

const Color white = Color::withWhite(1);

INSTANTIATE_TEST_SUITE_P(
    Figures, CoverageArea,
    ::testing::Values(
        AreaCase{"triangle",
                 [](Graphics& g) { g.fillPath(polygon({{2, 2}, {15.3, 2.7}, {4.1, 17.9}}), white); },
                 std::abs((15.3 - 2) * (17.9 - 2) - (4.1 - 2) * (2.7 - 2)) / 2, 0.5},
        // Nearly level edges cross many cells in one row.
        AreaCase{"shallow sliver",
                 [](Graphics& g) { g.fillPath(polygon({{1.2, 10.1}, {62.7, 13.4}, {1.2, 12.6}}), white); },
                 (62.7 - 1.2) * 2.5 / 2, 0.5},
        AreaCase{"fractional rectangle",
                 [](Graphics& g) { g.fillRect({3.25, 4.5, 20.5, 10.75}, white); }, 20.5 * 10.75,
                 0.5},
        AreaCase{"disc", [](Graphics& g) {
                     Path p;
                     p.addOval({10.3, 5.1, 30.2, 30.2});
                     g.fillPath(p, white);
                 },
                 std::numbers::pi * 15.1 * 15.1, 1.0},
        // Half of it lies left of the image: that part still winds the pixels right
        // of it, so only the visible half counts.
        AreaCase{"across the left side",
                 [](Graphics& g) { g.fillPath(polygon({{-20.5, 5}, {20.5, 5}, {20.5, 25}, {-20.5, 25}}), white); },
                 20.5 * 20, 0.5},
        AreaCase{"star of 72 wedges", [](Graphics& g) { g.fillPath(star(32.2, 24.1, 22.7, 72), white); },
                 // Each wedge is an isosceles triangle of apex angle pi / 72.
                 72 * 0.5 * 22.7 * 22.7 * std::sin(std::numbers::pi / 72), 1.5},
        AreaCase{"stroked ring", [](Graphics& g) {
                     Path p;
                     p.addOval({12, 4, 40, 40});
                     g.strokePath(p, white, 3);
                 },
                 std::numbers::pi * (21.5 * 21.5 - 18.5 * 18.5), 1.5}));

TEST(PixelGraphics, OverlappingSubpathsAreCoveredOnce) {
    // Both subpaths of one path, the same way round, at half alpha: the overlap is
    // covered once, so it is as light as the rest.
    const Image image = paint(30, 10, [](Graphics& g) {
        Path p;
        p.addRect({2, 2, 15, 6});
        p.addRect({10.5, 2, 15, 6});
        g.fillPath(p, Color::rgb(1, 1, 1, 0.5));
    });
    EXPECT_EQ(red(at(image, 5, 5)), 128);
    EXPECT_EQ(red(at(image, 13, 5)), 128);
    EXPECT_EQ(red(at(image, 20, 5)), 128);
    EXPECT_EQ(red(at(image, 28, 5)), 0);
}

TEST(PixelGraphics, DrawsOnlyInsideItsClipsAtItsPlacement) {
    Image image = makeImage(40, 30, 0xff000000u);
    // A drawing 10 points high at twice the size, its top-left corner 5 pixels right
    // and 3 down, inside two clip rectangles: its bottom edge is row 23.
    PixelGraphics graphics(image.surface(), 10, {2, 5, 3}, {{0, 0, 20, 30}, {30, 0, 40, 10}});
    graphics.fillRect({0, 0, 100, 100}, white);
    graphics.fillRect({1, 8, 1, 1}, Color::rgb(1, 0, 0)); // a point near the drawing's top
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool drawn = x >= 5 && y < 23 && (x < 20 || (x >= 30 && y < 10));
            EXPECT_EQ(image.pixel(x, y) == 0xff000000u, !drawn) << x << "," << y;
        }
    // (1, 8) to (2, 9) in points is x 7 to 9, y (10 - 9) * 2 + 3 = 5 to 7.
    EXPECT_EQ(image.pixel(7, 5), 0xffff0000u);
    EXPECT_EQ(image.pixel(8, 6), 0xffff0000u);
    EXPECT_EQ(image.pixel(9, 6), 0xffffffffu);
    EXPECT_EQ(image.pixel(8, 7), 0xffffffffu);
}

TEST(PixelGraphics, AnEmptyClipListDrawsNothing) {
    Image image = makeImage(8, 8, 0xff000000u);
    PixelGraphics graphics(image.surface(), 8, {}, {});
    graphics.fillRect({0, 0, 8, 8}, white);
    graphics.fillPath(star(4, 4, 4, 6), white);
    for (std::uint32_t p : image.pixels)
        EXPECT_EQ(p, 0xff000000u);
}

// The geometry of a path is kept from one drawing to the next, and from its third
// drawing on so is its coverage: so the same path drawn again at another
// placement, clip, height or line width, filled after being stroked, or in another
// colour, must come out as it does on a thread that has drawn nothing before (and
// so has nothing kept).
TEST(PixelGraphics, KeptGeometryServesOnlyTheSamePathPlacementAndClip) {
    struct Drawing {
        const char* name;
        double height;
        PixelGraphics::Placement placement;
        std::vector<PixelRect> clips;
        double lineWidth; // 0: a fill
        Color color;
    };
    const PixelRect whole{0, 0, 48, 40};
    const Drawing drawings[] = {
        {"fill", 40, {1, 0, 0}, {whole}, 0, white},
        {"the same fill again", 40, {1, 0, 0}, {whole}, 0, white},
        {"in another colour", 40, {1, 0, 0}, {whole}, 0, Color::rgb(1, 0, 0, 0.5)},
        {"in an opaque colour", 40, {1, 0, 0}, {whole}, 0, Color::rgb(0.2, 0.9, 0.4)},
        {"moved right", 40, {1, 3.5, 0}, {whole}, 0, white},
        {"moved down", 40, {1, 0, 2.25}, {whole}, 0, white},
        {"scaled", 40, {1.5, 0, 0}, {whole}, 0, white},
        {"a different height", 36, {1, 0, 0}, {whole}, 0, white},
        {"clipped", 40, {1, 0, 0}, {{4, 6, 30, 33}}, 0, white},
        {"clipped in two", 40, {1, 0, 0}, {{4, 6, 30, 20}, {4, 20, 30, 33}}, 0, white},
        {"clipped in two again", 40, {1, 0, 0}, {{4, 6, 30, 20}, {4, 20, 30, 33}}, 0, white},
        {"and again", 40, {1, 0, 0}, {{4, 6, 30, 20}, {4, 20, 30, 33}}, 0, white},
        {"stroked", 40, {1, 0, 0}, {whole}, 1, white},
        {"stroked wider", 40, {1, 0, 0}, {whole}, 2.5, white},
    };
    Path path = star(20.3, 19.6, 17.2, 9);
    path.addOval({6.5, 4.2, 30.1, 22.7});
    auto draw = [&](const Drawing& d) {
        Image image = makeImage(whole.x1, whole.y1, 0xff000000u);
        PixelGraphics graphics(image.surface(), d.height, d.placement, d.clips);
        if (d.lineWidth > 0)
            graphics.strokePath(path, d.color, d.lineWidth);
        else
            graphics.fillPath(path, d.color);
        return image;
    };
    std::vector<Image> inTurn;
    for (const Drawing& d : drawings)
        inTurn.push_back(draw(d));
    for (size_t i = 0; i < std::size(drawings); ++i) {
        Image fresh;
        std::thread([&] { fresh = draw(drawings[i]); }).join();
        EXPECT_TRUE(inTurn[i].pixels == fresh.pixels) << drawings[i].name;
    }
}

TEST(PixelGraphics, OpaqueFillsOfEveryLengthAndAlignment) {
    // The long-run store and the short loop meet at 64 pixels and at odd addresses.
    for (int offset : {0, 1, 2, 3})
        for (int n : {1, 7, 63, 64, 65, 127, 200}) {
            std::vector<std::uint32_t> row(static_cast<size_t>(offset + n + 2), 1u);
            fillPixels(row.data() + offset, n, 0xff123456u);
            for (int i = 0; i < offset + n + 2; ++i)
                EXPECT_EQ(row[static_cast<size_t>(i)],
                          i >= offset && i < offset + n ? 0xff123456u : 1u)
                    << "offset " << offset << " length " << n << " at " << i;
        }
}

// Forty points round (32.4, 23.7), by turns 19.3 and 6.1 away: a fan of twenty
// wedges, its edges crossing rows at every slant.
Polygon wedgeFan() {
    Polygon fan;
    for (int i = 0; i < 40; ++i) {
        const double a = 2 * std::numbers::pi * i / 40;
        fan.push_back({32.4 + (i % 2 ? 6.1 : 19.3) * std::cos(a),
                       23.7 + (i % 2 ? 6.1 : 19.3) * std::sin(a)});
    }
    return fan;
}

// A sweep that starts at some row gives that row and every one below it exactly as
// a sweep from the top does: edges that began above, begin inside the row, end in
// it, or lie wholly above are all taken up right. This is what lets each thread
// paint a band of its own.
TEST(EdgeSweep, StartsAtAnyRowWithTheRowsOfASweepFromTheTop) {
    const PixelRect clip{3, 2, 61, 45};
    EdgeList edges(clip);
    std::vector<Polygon> outline;
    strokeOutline({{{5.3, 4.7}, {58.1, 9.2}, {30.6, 43.9}, {12.2, 20.5}}, {{-4, 30.5}, {70, 31.25}}},
                  {true, false}, 2.6, outline);
    for (const Polygon& p : outline)
        edges.addPolygon(p);
    edges.addPolygon(wedgeFan());
    edges.finish();

    using Rows = std::vector<std::vector<int>>;
    auto sweepFrom = [&](int start) {
        Rows rows(64, std::vector<int>(64, 0));
        CellRow scratch;
        scratch.reserve(clip.x1 - clip.x0);
        EdgeSweep sweep(edges, start);
        sweep.run(
            scratch, clip.y1,
            [&](int y, int x, unsigned c) { rows[size_t(y)][size_t(x)] = int(c); },
            [&](int y, int x, int n, unsigned c) {
                for (int i = 0; i < n; ++i)
                    rows[size_t(y)][size_t(x + i)] = int(c) + 1000; // runs marked apart
            });
        return rows;
    };
    const Rows whole = sweepFrom(0);
    for (int start = clip.y0; start < clip.y1; ++start) {
        const Rows part = sweepFrom(start);
        for (int y = start; y < clip.y1; ++y)
            ASSERT_EQ(part[size_t(y)], whole[size_t(y)]) << "from row " << start << ", row " << y;
    }
}

// Coverage recorded from a sweep, in bands, paints the rows again exactly as the
// sweep painted them, in any bands; a recording that ran out of room says so.
TEST(CoverageRows, PaintAgainWhatTheSweepPaintedOrSayTheyAreIncomplete) {
    const PixelRect clip{3, 2, 61, 45};
    EdgeList edges(clip);
    edges.addPolygon(wedgeFan());
    edges.addPolygon({{10.2, 40.6}, {50.3, 47.1}, {20.7, 50.2}}); // on through the last row
    edges.finish();

    using Rows = std::vector<std::vector<int>>;
    struct Painter {
        std::vector<int>* row;
        void pixel(std::ptrdiff_t x, unsigned c) const { (*row)[size_t(x)] = int(c); }
        void span(std::ptrdiff_t x, int n, unsigned c) const {
            for (int i = 0; i < n; ++i)
                (*row)[size_t(x + i)] = int(c) + 1000; // runs marked apart
        }
    };
    auto painterOf = [](Rows& rows) {
        return [&rows](int y) { return Painter{&rows[size_t(y)]}; };
    };
    const int start = 9;
    CellRow scratch;
    scratch.reserve(clip.x1 - clip.x0);
    auto record = [&](size_t maxBytes, Rows& swept) {
        CoverageRows coverage(start, clip.y1, maxBytes);
        EdgeSweep sweep(edges, start);
        for (int band = start; band < clip.y1; band += 7)
            coverage.record(sweep, scratch, std::min(band + 7, clip.y1), painterOf(swept));
        coverage.finish();
        return coverage;
    };
    Rows swept(64, std::vector<int>(64, 0));
    const CoverageRows coverage = record(size_t{1} << 20, swept);
    ASSERT_TRUE(coverage.complete());
    for (int band : {1, 5, 64}) {
        Rows painted(64, std::vector<int>(64, 0));
        for (int y = start; y < clip.y1; y += band)
            coverage.paint(y, y + band, painterOf(painted));
        EXPECT_EQ(painted, swept) << "painted in bands of " << band;
    }

    Rows ignored(64, std::vector<int>(64, 0));
    EXPECT_FALSE(record(64, ignored).complete());
}

// A thin stroke across a row full of other edges: cover accumulates exactly, so
// the pixels between the figures are exactly the background and the pixels inside
// them exactly the colour, however many edges the row has crossed so far.
TEST(EdgeSweep, CoverAddsUpExactlyAlongARowOfManyEdges) {
    const Image image = paint(400, 4, [](Graphics& g) {
        Path bars;
        for (int i = 0; i < 130; ++i)
            bars.addRect({1.37 + i * 3.03, 0.2 + (i % 3) * 0.1, 1.52, 3.5});
        // A non-axis-aligned shape in the same path keeps it on the edge sweep.
        bars.moveTo({0, 0});
        bars.lineTo({0.5, 0});
        bars.lineTo({0, 0.5});
        bars.close();
        g.fillPath(bars, white);
    });
    for (int i = 0; i < 130; ++i) {
        // The pixel wholly inside each bar, and the one wholly between it and the next.
        const double left = 1.37 + i * 3.03, right = left + 1.52;
        const int inside = static_cast<int>(std::ceil(left));
        const int between = static_cast<int>(std::ceil(right));
        if (inside + 1 <= right) {
            EXPECT_EQ(image.pixel(inside, 1), 0xffffffffu) << "bar " << i;
        }
        if (between + 1 <= left + 3.03) {
            EXPECT_EQ(image.pixel(between, 1), 0xff000000u) << "gap " << i;
        }
    }
}

// What walkPath tells its visitor, as text.
struct Recorder {
    std::string out;
    static std::string point(Point p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    void begin(Point p) { out += "B" + point(p) + " "; }
    void line(Point p) { out += "L" + point(p) + " "; }
    void end(bool closed) { out += closed ? "C " : "O "; }
    void rect(const Rect& r) { out += "R" + point(r.origin()) + " "; }
    void oval(const Rect& r) { out += "V" + point(r.origin()) + " "; }
};

TEST(PathWalker, StatesThePathRulesOnce) {
    struct Case {
        const char* name;
        std::function<void(Path&)> build;
        const char* walked;
    };
    const Case cases[] = {
        {"a line with no start starts at its own point",
         [](Path& p) { p.lineTo({1, 1}); p.lineTo({2, 1}); }, "B1,1 L1,1 L2,1 O "},
        {"after a close, drawing goes on from the subpath's start",
         [](Path& p) {
             p.moveTo({1, 1});
             p.lineTo({5, 1});
             p.lineTo({5, 5});
             p.close();
             p.lineTo({9, 9});
         },
         "B1,1 L5,1 L5,5 C B1,1 L9,9 O "},
        {"a move ends the open subpath open",
         [](Path& p) { p.moveTo({1, 1}); p.lineTo({2, 2}); p.moveTo({3, 3}); p.lineTo({4, 4}); },
         "B1,1 L2,2 O B3,3 L4,4 O "},
        {"a close with nothing open does nothing",
         [](Path& p) { p.close(); p.moveTo({1, 1}); p.close(); p.close(); }, "B1,1 C "},
        {"lines after a rectangle start at its origin, after an oval at its right",
         [](Path& p) {
             p.moveTo({7, 7});
             p.addRect({2, 3, 4, 4});
             p.lineTo({9, 9});
             p.addOval({10, 10, 4, 2});
             p.lineTo({0, 0});
         },
         "B7,7 O R2,3 B2,3 L9,9 O V10,10 B14,11 L0,0 O "},
    };
    for (const Case& c : cases) {
        Path path;
        c.build(path);
        Recorder r;
        walkPath(path, r);
        EXPECT_EQ(r.out, c.walked) << c.name;
    }
}

} // namespace
} // namespace kelvaro::raster
