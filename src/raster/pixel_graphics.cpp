#include "raster/pixel_graphics.h"

#include "raster/band_pool.h"
#include "raster/gradient.h"
#include "raster/path_walker.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <variant>

namespace kelvaro::raster {

namespace {

// How finely ovals are flattened: the polygon stays within this many device pixels
// of the true curve.
constexpr double kFlatness = 0.01;

// How many rows ahead of the sweep the pixels under the edges are fetched.
constexpr int kPrefetchRows = 2;

// Below this many pixels a frame is painted on the calling thread alone: waking the
// pool would cost more than sharing the work saves.
constexpr long long kParallelPixels = 1 << 17;

// The fewest rows a thread takes at a time, and how many shares each thread gets
// on average, so that a thread done early with light rows takes over more.
constexpr int kMinShareRows = 32;
constexpr int kSharesPerThread = 4;

int ovalSegments(double radius) {
    if (!(radius > kFlatness))
        return 8;
    // The sag of a chord over the step is 2 x kFlatness; straddling halves it.
    const double step = 2 * std::acos(1 - 2 * kFlatness / radius);
    const int n = static_cast<int>(std::ceil(2 * std::numbers::pi / step));
    return std::clamp((n + 3) / 4 * 4, 8, 1 << 14);
}

// The points of the unit circle at n equal steps from angle 0. The rings of a
// pattern ask for the same few step counts frame after frame, so the last few
// tables are kept (per thread, as drawing may happen on more than one).
const std::vector<Vec>& unitCircle(int n) {
    struct Table {
        int n;
        std::vector<Vec> points;
    };
    thread_local std::vector<Table> tables;
    for (const Table& t : tables)
        if (t.n == n)
            return t.points;
    if (tables.size() >= 16)
        tables.erase(tables.begin());
    Table t{n, {}};
    t.points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        t.points.push_back({std::cos(a), std::sin(a)});
    }
    tables.push_back(std::move(t));
    return tables.back().points;
}

// The geometry of a path as closed or open polylines in device pixels.
template <class Map> struct Flattener {
    Map map;
    double deviceScale;
    std::vector<Polygon>& subpaths;
    std::vector<bool>& closed;
    Polygon current{};

    void begin(Point p) {
        current.clear();
        current.push_back(map(p));
    }
    void line(Point p) { current.push_back(map(p)); }
    void end(bool isClosed) {
        subpaths.push_back(std::move(current));
        closed.push_back(isClosed);
        current.clear();
    }
    void rect(const Rect& r) {
        subpaths.push_back({map({r.x, r.y}), map({r.x + r.width, r.y}),
                            map({r.x + r.width, r.y + r.height}), map({r.x, r.y + r.height})});
        closed.push_back(true);
    }
    void oval(const Rect& r) {
        const double rx = r.width / 2, ry = r.height / 2;
        const int n = ovalSegments(std::max(std::abs(rx), std::abs(ry)) * deviceScale);
        // Corners a little outside the curve and chords a little inside it, so that
        // the polygon straddles the curve instead of lying wholly within it.
        const double out = 2 / (1 + std::cos(std::numbers::pi / n));
        const std::vector<Vec>& circle = unitCircle(n);
        Polygon points;
        points.reserve(static_cast<size_t>(n));
        for (const Vec& u : circle)
            points.push_back(map({r.midX() + out * rx * u.x, r.midY() + out * ry * u.y}));
        subpaths.push_back(std::move(points));
        closed.push_back(true);
    }
};

unsigned coverage8(double coverage) {
    if (coverage >= 1.0)
        return 255;
    if (!(coverage > 0))
        return 0;
    return static_cast<unsigned>(std::lround(coverage * 255.0));
}

// The floor of v modulo n, in 0 to n - 1.
int wrap(double v, int n) {
    const long long i = static_cast<long long>(std::floor(v));
    return static_cast<int>(((i % n) + n) % n);
}

bool isWholePixel(double v) {
    return v == std::floor(v);
}

bool isAxisAlignedRect(const Polygon& p) {
    if (p.size() != 4)
        return false;
    const bool horizontalFirst =
        p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    const bool verticalFirst =
        p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    return horizontalFirst || verticalFirst;
}

// Twice the signed area: its sign is the way the polygon winds.
double turning(const Polygon& p) {
    double sum = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i)
        sum += p[i].x * p[(i + 1) % n].y - p[i].y * p[(i + 1) % n].x;
    return sum;
}

std::uint32_t premultipliedColor(const Color& c) {
    return premultiplied(c.red, c.green, c.blue, c.alpha);
}

} // namespace

Color gradientColor(const std::vector<Color>& stops, double t) {
    if (stops.size() == 1)
        return stops.front();
    const double pos = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
    const size_t i = std::min(static_cast<size_t>(pos), stops.size() - 2);
    const double f = pos - static_cast<double>(i);
    const Color& a = stops[i];
    const Color& b = stops[i + 1];
    auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return Color::rgb(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue),
                      mix(a.alpha, b.alpha));
}

Vec gradientDirection(double angleDegrees) {
    const double a = std::fmod(std::fmod(angleDegrees, 360.0) + 360.0, 360.0);
    if (a == 0)
        return {1, 0};
    if (a == 90)
        return {0, 1};
    if (a == 180)
        return {-1, 0};
    if (a == 270)
        return {0, -1};
    const double r = a * std::numbers::pi / 180;
    return {std::cos(r), std::sin(r)};
}

void gradientSpan(const Rect& rect, Vec d, double& startProjection, double& length) {
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {rect.minX(), rect.maxX()})
        for (double y : {rect.minY(), rect.maxY()}) {
            const double p = x * d.x + y * d.y;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
    startProjection = lo;
    length = hi - lo;
}

Image makeImage(int width, int height, std::uint32_t fill) {
    Image image;
    if (width <= 0 || height <= 0)
        return image;
    try {
        image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    } catch (const std::bad_alloc&) {
        return image;
    } catch (const std::length_error&) {
        return image;
    }
    image.width = width;
    image.height = height;
    return image;
}

namespace {

// The geometry of a fill or a stroke in device pixels, prepared for painting in
// any colour: a path's edges (one list for each clip rectangle), or axis-aligned
// rectangles that wind one way, with their union prepared for each clip rectangle.
struct Shape {
    std::vector<EdgeList> edges;
    std::vector<Box> rects;
    std::vector<BoxList> boxes;
    bool wholePixels = false; // every side of every rect on a pixel boundary
    size_t weight() const {
        size_t n = rects.size() * (boxes.size() + 1) + 1;
        for (const EdgeList& e : edges)
            n += e.size();
        return n;
    }

    // The coverage of the edges of one clip in a run of rows, as the share of a frame
    // that painted those rows swept it. A shape painted again at the same size and
    // clip (a pattern redrawn at another brightness) is painted from it without
    // sweeping: rows come out the same wherever a sweep starts, so what a
    // share of the rows got once it gets again. Rows first swept are not recorded:
    // only rows swept a second time, so that a shape drawn once keeps nothing.
    struct KeptRows {
        size_t clip;
        int rowStart, rowEnd;
        std::shared_ptr<const CoverageRows> rows; // empty: swept once, not kept
        bool refused = false; // recorded once, but no room to keep it: not recorded again
    };
    enum class Rows { Sweep, Record };

    // The rows kept for [rowStart, rowEnd) of a clip; when there are none, whether
    // the sweep is to record them.
    std::shared_ptr<const CoverageRows> keptRows(size_t clip, int rowStart, int rowEnd,
                                                 Rows& next) const {
        const std::lock_guard lock(keptMutex);
        for (const KeptRows& k : kept)
            if (k.clip == clip && k.rowStart == rowStart && k.rowEnd == rowEnd) {
                next = k.refused ? Rows::Sweep : Rows::Record;
                return k.rows;
            }
        next = Rows::Sweep;
        if (kept.size() < kMaxKeptRuns)
            kept.push_back({clip, rowStart, rowEnd, nullptr});
        return nullptr;
    }

    void keep(size_t clip, int rowStart, int rowEnd, CoverageRows rows) const;

    static constexpr size_t kMaxKeptRuns = 64;
    mutable std::mutex keptMutex; // shares of a frame on other threads reach kept too
    mutable std::vector<KeptRows> kept;
};

// Coverage kept by all shapes together is held under this many bytes; beyond it,
// shapes are swept every time.
constexpr size_t kKeptCoverageBytes = size_t{32} << 20;
std::atomic<size_t> keptCoverageBytes{0};

// The rows held within the budget of kept coverage, or nothing when they would
// go over it.
std::shared_ptr<const CoverageRows> holdCoverage(CoverageRows rows) {
    const size_t bytes = rows.bytes();
    if (keptCoverageBytes.fetch_add(bytes) + bytes > kKeptCoverageBytes) {
        keptCoverageBytes -= bytes;
        return nullptr;
    }
    return {new CoverageRows(std::move(rows)), [bytes](const CoverageRows* r) {
                keptCoverageBytes -= bytes;
                delete r;
            }};
}

void Shape::keep(size_t clip, int rowStart, int rowEnd, CoverageRows rows) const {
    rows.finish();
    std::shared_ptr<const CoverageRows> held =
        rows.complete() ? holdCoverage(std::move(rows)) : nullptr;
    const std::lock_guard lock(keptMutex);
    for (KeptRows& k : kept)
        if (k.clip == clip && k.rowStart == rowStart && k.rowEnd == rowEnd) {
            if (!held)
                k.refused = true;
            else if (!k.rows)
                k.rows = std::move(held);
            return;
        }
}

// What a shape is made from, as kept.
struct ShapeKey {
    double lineWidth; // 0: a fill
    double scale, dx, dy, height;
    std::vector<PixelRect> clips;
    std::vector<Path::Element> elements;
};

// What a shape is made from, as asked for: compared with the keys kept without
// copying the path.
struct ShapeProbe {
    double lineWidth;
    double scale, dx, dy, height;
    const std::vector<PixelRect>& clips;
    const std::vector<Path::Element>& elements;

    bool matches(const ShapeKey& k) const {
        return k.lineWidth == lineWidth && k.scale == scale && k.dx == dx && k.dy == dy &&
               k.height == height && k.clips == clips && k.elements == elements;
    }
    ShapeKey key() const { return {lineWidth, scale, dx, dy, height, clips, elements}; }

    std::uint64_t hash() const {
        std::uint64_t h = 0xcbf29ce484222325u;
        auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3u + (h >> 29); };
        auto mixDouble = [&mix](double v) { mix(std::bit_cast<std::uint64_t>(v)); };
        for (double v : {lineWidth, scale, dx, dy, height})
            mixDouble(v);
        for (const PixelRect& c : clips)
            mix((std::uint64_t(std::uint32_t(c.x0)) << 32 | std::uint32_t(c.y0)) ^
                (std::uint64_t(std::uint32_t(c.x1)) << 21 | std::uint32_t(c.y1)));
        for (const Path::Element& e : elements) {
            mix(static_cast<std::uint64_t>(e.op));
            for (double v : {e.point.x, e.point.y, e.rect.x, e.rect.y, e.rect.width, e.rect.height})
                mixDouble(v);
        }
        return h;
    }
};

// The shapes drawn lately. A pattern draws the same paths at the same size frame
// after frame (a motion tick, a redraw of a static card), so their geometry is
// kept; pictures are not. Each thread that draws has a cache of its own, bounded
// by the count of shapes and of their edges and boxes.
class ShapeCache {
public:
    std::shared_ptr<const Shape> find(std::uint64_t hash, const ShapeProbe& probe) {
        for (size_t i = entries_.size(); i-- > 0;)
            if (entries_[i].hash == hash && probe.matches(entries_[i].key)) {
                std::rotate(entries_.begin() + static_cast<std::ptrdiff_t>(i),
                            entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries_.end());
                return entries_.back().shape;
            }
        return nullptr;
    }

    void insert(std::uint64_t hash, ShapeKey key, std::shared_ptr<const Shape> shape) {
        const size_t weight = shape->weight();
        if (weight > kMaxWeight)
            return;
        weight_ += weight;
        entries_.push_back({hash, std::move(key), std::move(shape), weight});
        size_t drop = 0;
        while (entries_.size() - drop > kMaxShapes || weight_ > kMaxWeight)
            weight_ -= entries_[drop++].weight;
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
    }

private:
    static constexpr size_t kMaxShapes = 64;
    static constexpr size_t kMaxWeight = 1 << 17;
    struct Entry {
        std::uint64_t hash;
        ShapeKey key;
        std::shared_ptr<const Shape> shape;
        size_t weight;
    };
    std::vector<Entry> entries_;
    size_t weight_ = 0;
};

ShapeCache& shapeCache() {
    thread_local ShapeCache cache;
    return cache;
}

} // namespace

// The target, the mapping of the seam's points onto it, the clip, and the drawing
// calls prepared but not yet painted. Each call is prepared once (its geometry in
// device pixels, its edges sorted, its colours worked out) and is read-only from
// then on, so that any thread can paint any band of rows from it: a batch of calls
// is painted a band at a time, every call in order within each band, so that the
// band stays in the cache while all of them paint it, and the bands are shared out
// over the cores. Rows are independent in every operation here, so the pixels come
// out exactly as if each call painted the whole image in turn.
struct PixelGraphics::Frame {
    Surface surface;
    double height = 0; // of the drawing, in points
    double scale = 1;
    double dx = 0;
    double dy = 0;
    std::vector<PixelRect> clips;
    Threads threads = Threads::AllCores;
    bool batching = false;

    struct FillOp {
        Box rect;
        std::uint32_t color;
    };
    // The ops that sweep have a slot each among the sweeps a share of the rows
    // keeps, numbered apart, so that a batch of plain fills keeps none.
    struct PathOp {
        std::shared_ptr<const Shape> shape; // its edges
        std::uint32_t color;
        size_t slot; // in Share::paths
    };
    struct UnionOp {
        std::shared_ptr<const Shape> shape; // its boxes
        std::uint32_t color;
        size_t slot; // in Share::unionSweeps
    };
    // Whole-pixel rectangles that wind the same way in an opaque colour cover whole
    // pixels only, so painting each one gives exactly their union, and faster.
    struct WholeRectsOp {
        std::shared_ptr<const Shape> shape; // its rects
        std::uint32_t color;
    };
    struct GradientOp {
        Box rect;
        // t at a device pixel's centre: a * (x + 0.5) + b * (y + 0.5) + c.
        double a, b, c;
        std::vector<Color> stops;
        int first = 0;                           // the first column of columnColors
        std::vector<std::uint32_t> columnColors; // when each column has one colour
        int firstRow = 0;                        // the first row of rowColors
        std::vector<std::uint32_t> rowColors;    // when each row has one colour
        bool opaque = true;
        std::uint32_t colorAt(double t) const {
            return premultipliedColor(gradientColor(stops, t));
        }
    };
    struct TileOp {
        Box rect;
        int first = 0;
        // Each tile row that the rectangle shows, across the device columns.
        std::vector<std::vector<std::uint32_t>> rows;
        std::vector<char> rowOpaque;
        int tileHeight = 1;
    };
    using Op = std::variant<FillOp, PathOp, UnionOp, WholeRectsOp, GradientOp, TileOp>;
    std::vector<Op> ops;
    size_t edgeSlots = 0;
    size_t unionSlots = 0;

    // How a share paints a path's edges in one clip: from the coverage kept for its
    // rows, or by sweeping them, recording as it goes when the rows are to be kept.
    struct ClipPaint {
        std::shared_ptr<const CoverageRows> kept;
        std::optional<EdgeSweep> sweep;
        std::optional<CoverageRows> recording;
    };

    // One thread's share of the rows, [y0, y1): how it paints the ops that sweep,
    // set up when the share first reaches the op.
    struct Share {
        CellRow& scratch;
        int y0, y1;
        std::vector<std::vector<ClipPaint>> paths;
        std::vector<std::vector<RectUnionSweep>> unionSweeps;
    };

    Vec map(Point p) const { return {p.x * scale + dx, (height - p.y) * scale + dy}; }

    Box deviceRect(const Rect& r) const {
        const Vec a = map({r.x, r.y}), b = map({r.x + r.width, r.y + r.height});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }

    std::uint32_t* row(int y) const { return surface.row(y); }

    void add(Op op) {
        if (clips.empty())
            return;
        ops.push_back(std::move(op));
        if (!batching)
            flush();
    }

    // Calls span(y, x, length, coverage) for the pixels of rows [rowStart, rowEnd)
    // that the device rectangle covers inside the clip, at most three runs a row
    // (partial, full, partial).
    template <class SpanFn>
    void rectSpans(const Box& r, int rowStart, int rowEnd, SpanFn&& span) const {
        if (!(r.x1 > r.x0) || !(r.y1 > r.y0))
            return;
        // Most rectangles of a batch lie wholly above or below a band.
        if (r.y1 <= rowStart || r.y0 >= rowEnd)
            return;
        for (const PixelRect& c : clips) {
            const int ix0 = std::max(static_cast<int>(std::floor(std::max(r.x0, -1.0))), c.x0);
            const int ix1 = std::min(static_cast<int>(std::ceil(std::min(r.x1, 1e9))), c.x1);
            const int iy0 =
                std::max({static_cast<int>(std::floor(std::max(r.y0, -1.0))), c.y0, rowStart});
            const int iy1 =
                std::min({static_cast<int>(std::ceil(std::min(r.y1, 1e9))), c.y1, rowEnd});
            if (ix0 >= ix1 || iy0 >= iy1)
                continue;
            auto columnCoverage = [&](int i) {
                return std::min(r.x1, i + 1.0) - std::max(r.x0, static_cast<double>(i));
            };
            const double first = columnCoverage(ix0);
            const double last = columnCoverage(ix1 - 1);
            for (int y = iy0; y < iy1; ++y) {
                const double cy = std::min(r.y1, y + 1.0) - std::max(r.y0, static_cast<double>(y));
                if (ix1 - ix0 == 1) {
                    if (unsigned c8 = coverage8(first * cy))
                        span(y, ix0, 1, c8);
                    continue;
                }
                int from = ix0, to = ix1;
                if (first < 1) {
                    if (unsigned c8 = coverage8(first * cy))
                        span(y, ix0, 1, c8);
                    ++from;
                }
                if (last < 1)
                    --to;
                if (to > from)
                    if (unsigned c8 = coverage8(cy))
                        span(y, from, to - from, c8);
                if (last < 1)
                    if (unsigned c8 = coverage8(last * cy))
                        span(y, ix1 - 1, 1, c8);
            }
        }
    }

    // The prepared geometry of a fill (lineWidth 0) or a stroke (lineWidth in device
    // pixels) of path: made once, then taken from the shape cache while the path,
    // the placement and the clip stay the same.
    std::shared_ptr<const Shape> shapeOf(const Path& path, double lineWidth) {
        const ShapeProbe probe{lineWidth, scale, dx, dy, height, clips, path.elements()};
        ShapeCache& cache = shapeCache();
        const std::uint64_t hash = probe.hash();
        if (std::shared_ptr<const Shape> shape = cache.find(hash, probe))
            return shape;
        std::vector<Polygon> polygons;
        std::vector<bool> closed;
        auto mapPoint = [this](Point p) { return map(p); };
        Flattener<decltype(mapPoint)> flattener{mapPoint, scale, polygons, closed};
        walkPath(path, flattener);
        std::shared_ptr<const Shape> shape;
        if (lineWidth > 0) {
            std::vector<Polygon> outline;
            strokeOutline(polygons, closed, lineWidth, outline);
            shape = prepare(outline);
        } else {
            shape = prepare(polygons);
        }
        cache.insert(hash, probe.key(), shape);
        return shape;
    }

    std::shared_ptr<const Shape> prepare(const std::vector<Polygon>& polys) const {
        auto shape = std::make_shared<Shape>();
        if (polys.empty())
            return shape;
        // Axis-aligned rectangles that all wind the same way (the strokes of the
        // grid, the crosses and the markers): their non-zero fill is their union.
        if (std::all_of(polys.begin(), polys.end(), isAxisAlignedRect) &&
            std::all_of(polys.begin(), polys.end(), [&](const Polygon& p) {
                return (turning(p) > 0) == (turning(polys.front()) > 0);
            })) {
            shape->rects.reserve(polys.size());
            bool wholePixels = true;
            for (const Polygon& p : polys) {
                const auto [minX, maxX] = std::minmax({p[0].x, p[1].x, p[2].x, p[3].x});
                const auto [minY, maxY] = std::minmax({p[0].y, p[1].y, p[2].y, p[3].y});
                shape->rects.push_back({minX, minY, maxX, maxY});
                wholePixels = wholePixels && isWholePixel(minX) && isWholePixel(maxX) &&
                              isWholePixel(minY) && isWholePixel(maxY);
            }
            shape->wholePixels = wholePixels;
            for (const PixelRect& c : clips)
                shape->boxes.emplace_back(shape->rects, c);
            return shape;
        }
        for (const PixelRect& c : clips) {
            EdgeList edges(c);
            for (const Polygon& p : polys)
                edges.addPolygon(p);
            edges.finish();
            shape->edges.push_back(std::move(edges));
        }
        return shape;
    }

    void addShape(std::shared_ptr<const Shape> shape, std::uint32_t color) {
        if (!shape->edges.empty())
            add(PathOp{std::move(shape), color, edgeSlots++});
        else if (shape->wholePixels && (color >> 24) == 255)
            add(WholeRectsOp{std::move(shape), color});
        else if (!shape->rects.empty())
            add(UnionOp{std::move(shape), color, unionSlots++});
    }

    void paint(const FillOp& op, Share&, int y0, int y1) const {
        rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
            blendRun(row(y) + x, n, op.color, coverage);
        });
    }

    void paint(const WholeRectsOp& op, Share&, int y0, int y1) const {
        for (const Box& b : op.shape->rects)
            rectSpans(b, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                blendRun(row(y) + x, n, op.color, coverage);
            });
    }

    void paint(const UnionOp& op, Share& share, int y0, int y1) const {
        std::vector<RectUnionSweep>& sweeps = share.unionSweeps[op.slot];
        if (sweeps.empty())
            for (const BoxList& boxes : op.shape->boxes)
                sweeps.emplace_back(boxes, y0);
        for (RectUnionSweep& sweep : sweeps)
            sweep.run(y1, [&](int y, int x, int n, unsigned coverage) {
                blendRun(row(y) + x, n, op.color, coverage);
            });
    }

    void paint(const PathOp& op, Share& share, int y0, int y1) const {
        std::vector<ClipPaint>& clipPaints = share.paths[op.slot];
        if (clipPaints.empty())
            for (size_t i = 0; i < op.shape->edges.size(); ++i) {
                ClipPaint& c = clipPaints.emplace_back();
                Shape::Rows next;
                c.kept = op.shape->keptRows(i, share.y0, share.y1, next);
                if (c.kept)
                    continue;
                c.sweep.emplace(op.shape->edges[i], y0);
                if (next == Shape::Rows::Record)
                    c.recording.emplace(share.y0, share.y1, kKeptCoverageBytes);
            }
        // An opaque colour blends its partly covered pixels without asking each time.
        const std::uint32_t color = op.color;
        if ((color >> 24) == 255)
            paintPath(op, clipPaints, share, y0, y1, OpaquePixelBlend{color});
        else
            paintPath(op, clipPaints, share, y0, y1, [color](std::uint32_t* p, unsigned coverage) {
                blendPixel(p, color, coverage);
            });
    }

    // A row's pixels, found once a row, painted with one colour; Prefetch asks for
    // the pixels a few rows below as well.
    template <class BlendFn, bool Prefetch> struct PathRow {
        std::uint32_t* pixels;
        const std::uint32_t* ahead; // where the edges will be a few rows below
        BlendFn blend;
        std::uint32_t color;
        void pixel(std::ptrdiff_t x, unsigned coverage) const {
            if constexpr (Prefetch)
                __builtin_prefetch(ahead + x, 1);
            blend(pixels + x, coverage);
        }
        void span(std::ptrdiff_t x, int n, unsigned coverage) const {
            blendRun(pixels + x, n, color, coverage);
        }
    };

    template <class BlendFn>
    void paintPath(const PathOp& op, std::vector<ClipPaint>& clipPaints, Share& share, int y0,
                   int y1, BlendFn blend) const {
        // The partly covered pixels are read as well as written. Painting a batch, the
        // band is in the cache; painting one call, ask for the pixels a few rows below,
        // where the edges will be next, rather than wait for each cache line in turn.
        for (size_t i = 0; i < clipPaints.size(); ++i) {
            const int lastRow = op.shape->edges[i].clip().y1 - 1;
            auto paint = [&](auto&& rowPaint) {
                ClipPaint& c = clipPaints[i];
                if (c.kept)
                    c.kept->paint(y0, y1, rowPaint);
                else if (c.recording)
                    c.recording->record(*c.sweep, share.scratch, y1, rowPaint);
                else
                    c.sweep->runRows(share.scratch, y1, rowPaint);
            };
            if (ops.size() > 1)
                paint([&](int y) {
                    return PathRow<BlendFn, false>{row(y), nullptr, blend, op.color};
                });
            else
                paint([&](int y) {
                    return PathRow<BlendFn, true>{row(y), row(std::min(y + kPrefetchRows, lastRow)),
                                                  blend, op.color};
                });
        }
    }

    // Once a share has painted all its rows, the coverage it recorded is kept.
    void keepRecorded(Share& share) const {
        for (const Op& op : ops)
            if (const PathOp* path = std::get_if<PathOp>(&op))
                for (size_t i = 0; i < share.paths[path->slot].size(); ++i)
                    if (std::optional<CoverageRows>& rows = share.paths[path->slot][i].recording)
                        path->shape->keep(i, share.y0, share.y1, std::move(*rows));
    }

    void paint(const GradientOp& op, Share&, int y0, int y1) const {
        if (!op.columnColors.empty()) {
            rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                blendSpan(row(y) + x, op.columnColors.data() + (x - op.first), n, coverage,
                          op.opaque);
            });
        } else if (!op.rowColors.empty()) {
            rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                blendRun(row(y) + x, n, op.rowColors[static_cast<size_t>(y - op.firstRow)],
                         coverage);
            });
        } else {
            rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                for (int i = 0; i < n; ++i)
                    blendRun(row(y) + x + i, 1,
                             op.colorAt(op.a * (x + i + 0.5) + op.b * (y + 0.5) + op.c), coverage);
            });
        }
    }

    int tileRowAt(int y, int tileHeight) const {
        return wrap(height - (y + 0.5 - dy) / scale, tileHeight);
    }

    void paint(const TileOp& op, Share&, int y0, int y1) const {
        rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
            const size_t v = static_cast<size_t>(tileRowAt(y, op.tileHeight));
            blendSpan(row(y) + x, op.rows[v].data() + (x - op.first), n, coverage,
                      op.rowOpaque[v] != 0);
        });
    }

    // Paints every prepared call, a band of rows at a time, and lets them go.
    void flush() {
        if (ops.empty())
            return;
        int top = INT_MAX, bottom = INT_MIN;
        for (const PixelRect& c : clips) {
            top = std::min(top, c.y0);
            bottom = std::max(bottom, c.y1);
        }
        const int rows = bottom - top;
        const int width = surface.width;
        // About 512 KB of pixels a band, well inside the L2 cache.
        const int band =
            ops.size() == 1
                ? std::max(1, rows)
                : std::clamp(static_cast<int>((512 << 10) / (4 * std::max(width, 1))), 8, 512);
        BandPool* pool = nullptr;
        int shares = 1;
        if (threads == Threads::AllCores &&
            static_cast<long long>(width) * rows >= kParallelPixels) {
            pool = &BandPool::shared();
            shares = std::clamp(rows / kMinShareRows, 1, pool->threads() * kSharesPerThread);
        }
        auto paintShare = [&](int i) {
            const int y0 = top + static_cast<int>(static_cast<long long>(rows) * i / shares);
            const int y1 = top + static_cast<int>(static_cast<long long>(rows) * (i + 1) / shares);
            thread_local CellRow scratch;
            scratch.reserve(width);
            Share share{scratch, y0, y1, {}, {}};
            share.paths.resize(edgeSlots);
            share.unionSweeps.resize(unionSlots);
            for (int b0 = y0; b0 < y1; b0 += band) {
                const int b1 = std::min(y1, b0 + band);
                for (const Op& op : ops)
                    std::visit([&](const auto& o) { paint(o, share, b0, b1); }, op);
            }
            keepRecorded(share);
        };
        if (shares > 1 && pool->threads() > 1)
            pool->run(shares, paintShare);
        else
            for (int i = 0; i < shares; ++i)
                paintShare(i);
        ops.clear();
        edgeSlots = unionSlots = 0;
    }
};

PixelGraphics::PixelGraphics(const Surface& surface, double height)
    : PixelGraphics(surface, height, Placement{}, {{0, 0, surface.width, surface.height}}) {}

PixelGraphics::PixelGraphics(const Surface& surface, double height, Placement placement,
                             std::vector<PixelRect> clips, Threads threads)
    : frame_(std::make_unique<Frame>()) {
    Frame& f = *frame_;
    f.surface = surface;
    f.height = height;
    f.scale = placement.scale;
    f.dx = placement.dx;
    f.dy = placement.dy;
    f.threads = threads;
    if (!surface.pixels || surface.width <= 0 || surface.height <= 0)
        return;
    const PixelRect whole{0, 0, surface.width, surface.height};
    for (const PixelRect& c : clips) {
        const PixelRect inside{std::max(c.x0, 0), std::max(c.y0, 0), std::min(c.x1, whole.x1),
                               std::min(c.y1, whole.y1)};
        if (!inside.empty())
            f.clips.push_back(inside);
    }
}

PixelGraphics::~PixelGraphics() = default;

void PixelGraphics::drawBatched(const std::function<void(Graphics&)>& draw) {
    Frame& f = *frame_;
    if (f.batching) {
        draw(*this);
        return;
    }
    f.batching = true;
    draw(*this);
    f.flush();
    f.batching = false;
}

void PixelGraphics::fillRect(const Rect& rect, const Color& color) {
    Frame& f = *frame_;
    f.add(Frame::FillOp{f.deviceRect(rect), premultipliedColor(color)});
}

void PixelGraphics::fillPath(const Path& path, const Color& color) {
    Frame& f = *frame_;
    if (f.clips.empty() || path.empty())
        return;
    f.addShape(f.shapeOf(path, 0), premultipliedColor(color));
}

void PixelGraphics::strokePath(const Path& path, const Color& color, double lineWidth) {
    Frame& f = *frame_;
    if (f.clips.empty() || path.empty())
        return;
    // A zero width is the thinnest line the device can show, one pixel.
    const double width = lineWidth > 0 ? lineWidth * f.scale : 1.0;
    if (!(width > 0))
        return;
    f.addShape(f.shapeOf(path, width), premultipliedColor(color));
}

void PixelGraphics::fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                                       double angleDegrees) {
    if (stops.empty())
        return;
    Frame& g = *frame_;
    const Vec d = gradientDirection(angleDegrees);
    double start = 0, length = 0;
    gradientSpan(rect, d, start, length);
    Frame::GradientOp op;
    op.rect = g.deviceRect(rect);
    op.stops = stops;
    // t is linear in the device pixel's centre (x, y): the view point is
    // ((x - dx) / scale, height - (y - dy) / scale).
    op.a = length > 0 ? d.x / g.scale / length : 0;
    op.b = length > 0 ? -d.y / g.scale / length : 0;
    op.c = length > 0 ? (-g.dx / g.scale * d.x + (g.height + g.dy / g.scale) * d.y - start) / length
                      : 0;
    if (op.b == 0) {
        // Each column one colour: work the row out once.
        op.first = std::max(0, static_cast<int>(std::floor(std::max(op.rect.x0, -1.0))));
        const int end =
            std::min(g.surface.width, static_cast<int>(std::ceil(std::min(op.rect.x1, 1e9))));
        if (end <= op.first)
            return;
        op.columnColors.resize(static_cast<size_t>(end - op.first));
        for (int x = op.first; x < end; ++x) {
            const std::uint32_t c = op.colorAt(op.a * (x + 0.5) + op.c);
            op.columnColors[static_cast<size_t>(x - op.first)] = c;
            op.opaque = op.opaque && (c >> 24) == 255;
        }
    } else if (op.a == 0) {
        // Each row one colour: worked out once, not for each run of the row.
        op.firstRow = std::max(0, static_cast<int>(std::floor(std::max(op.rect.y0, -1.0))));
        const int end =
            std::min(g.surface.height, static_cast<int>(std::ceil(std::min(op.rect.y1, 1e9))));
        if (end <= op.firstRow)
            return;
        op.rowColors.resize(static_cast<size_t>(end - op.firstRow));
        for (int y = op.firstRow; y < end; ++y)
            op.rowColors[static_cast<size_t>(y - op.firstRow)] =
                op.colorAt(op.b * (y + 0.5) + op.c);
    }
    g.add(std::move(op));
}

void PixelGraphics::fillRectWithTile(const Rect& rect, const TileImage& tile) {
    if (tile.width <= 0 || tile.height <= 0 ||
        tile.pixels.size() < static_cast<size_t>(tile.width) * static_cast<size_t>(tile.height))
        return;
    Frame& g = *frame_;
    Frame::TileOp op;
    op.rect = g.deviceRect(rect);
    op.first = std::max(0, static_cast<int>(std::floor(std::max(op.rect.x0, -1.0))));
    const int end =
        std::min(g.surface.width, static_cast<int>(std::ceil(std::min(op.rect.x1, 1e9))));
    if (end <= op.first)
        return;
    // The tile point under each device pixel's centre; the tile repeats from the
    // view's origin, its row 0 at the bottom. The rows the rectangle shows are made
    // here, so that painting only reads them.
    std::vector<int> column(static_cast<size_t>(end - op.first));
    for (int x = op.first; x < end; ++x)
        column[static_cast<size_t>(x - op.first)] = wrap((x + 0.5 - g.dx) / g.scale, tile.width);
    op.tileHeight = tile.height;
    op.rows.resize(static_cast<size_t>(tile.height));
    op.rowOpaque.assign(static_cast<size_t>(tile.height), 1);
    const int rowFrom = std::max(0, static_cast<int>(std::floor(std::max(op.rect.y0, -1.0))));
    const int rowTo =
        std::min(g.surface.height, static_cast<int>(std::ceil(std::min(op.rect.y1, 1e9))));
    for (int y = rowFrom; y < rowTo; ++y) {
        const size_t v = static_cast<size_t>(g.tileRowAt(y, tile.height));
        std::vector<std::uint32_t>& colors = op.rows[v];
        if (!colors.empty())
            continue;
        colors.resize(column.size());
        for (size_t i = 0; i < column.size(); ++i) {
            colors[i] = premultipliedColor(tile.at(column[i], static_cast<int>(v)));
            if ((colors[i] >> 24) != 255)
                op.rowOpaque[v] = 0;
        }
    }
    g.add(std::move(op));
}

} // namespace kelvaro::raster
