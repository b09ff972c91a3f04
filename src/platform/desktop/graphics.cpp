#include "platform/desktop/graphics.h"

#include "platform/desktop/scanline_raster.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

namespace kelvaro::desktop {

using raster::PixelRect;
using raster::Polygon;
using raster::Vec;

namespace {

// How finely ovals are flattened: the polygon stays within this many device pixels
// of the true curve.
constexpr double kFlatness = 0.01;

// How many rows ahead of the sweep the pixels under the edges are fetched.
constexpr int kPrefetchRows = 2;

int ovalSegments(double radius) {
    if (!(radius > kFlatness))
        return 8;
    // The sag of a chord over the step is 2 x kFlatness; straddling halves it.
    const double step = 2 * std::acos(1 - 2 * kFlatness / radius);
    const int n = static_cast<int>(std::ceil(2 * std::numbers::pi / step));
    return std::clamp((n + 3) / 4 * 4, 8, 1 << 14);
}

// The geometry of a path as closed or open polylines, each point passed through map.
template <class Map>
void flatten(const Path& path, Map map, double deviceScale, std::vector<Polygon>& subpaths,
             std::vector<bool>& closed) {
    Polygon current;
    bool haveStart = false;
    Point start;
    auto finishOpen = [&] {
        if (!current.empty()) {
            subpaths.push_back(std::move(current));
            closed.push_back(false);
        }
        current.clear();
    };
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move:
            finishOpen();
            current.push_back(map(e.point));
            start = e.point;
            haveStart = true;
            break;
        case Path::Op::Line:
            // After a close, drawing goes on from the closed subpath's first point.
            if (current.empty()) {
                current.push_back(map(haveStart ? start : e.point));
                start = haveStart ? start : e.point;
                haveStart = true;
            }
            current.push_back(map(e.point));
            break;
        case Path::Op::Close:
            if (!current.empty()) {
                subpaths.push_back(std::move(current));
                closed.push_back(true);
            }
            current.clear();
            break;
        case Path::Op::Rect: {
            finishOpen();
            const Rect& r = e.rect;
            subpaths.push_back({map({r.x, r.y}), map({r.x + r.width, r.y}),
                                map({r.x + r.width, r.y + r.height}), map({r.x, r.y + r.height})});
            closed.push_back(true);
            start = r.origin();
            haveStart = true;
            break;
        }
        case Path::Op::Oval: {
            finishOpen();
            const Rect& r = e.rect;
            const double rx = r.width / 2, ry = r.height / 2;
            const int n = ovalSegments(std::max(std::abs(rx), std::abs(ry)) * deviceScale);
            // Corners a little outside the curve and chords a little inside it, so that
            // the polygon straddles the curve instead of lying wholly within it.
            const double out = 2 / (1 + std::cos(std::numbers::pi / n));
            Polygon oval;
            oval.reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const double a = 2 * std::numbers::pi * i / n;
                oval.push_back(
                    map({r.midX() + out * rx * std::cos(a), r.midY() + out * ry * std::sin(a)}));
            }
            subpaths.push_back(std::move(oval));
            closed.push_back(true);
            start = {r.maxX(), r.midY()};
            haveStart = true;
            break;
        }
        }
    }
    finishOpen();
}

QColor qColor(const Color& c) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

// The colour at t (0 to 1) of a gradient through evenly spaced stops, interpolated
// linearly per component between the two neighbouring stops.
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

// The gradient's direction for an angle in degrees, exact at multiples of 90.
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

// Where the gradient starts and how long it runs along its direction: from the
// rectangle's corner that comes first along the direction to the one that comes last.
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

unsigned coverage8(double coverage) {
    if (coverage >= 1.0)
        return 255;
    if (!(coverage > 0))
        return 0;
    return static_cast<unsigned>(std::lround(coverage * 255.0));
}

using raster::blendSpan;
using raster::Box;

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

} // namespace

// The target of the direct raster: the image's pixels, the mapping of the seam's
// points onto them, the clip, and the drawing calls prepared but not yet painted.
// Each call is prepared once (its geometry in device pixels, its edges sorted, its
// colours worked out) and can then paint any band of rows: a batch of calls is
// painted a band at a time, every call in order within each band, so that the band
// stays in the cache while all of them paint it. Rows are independent in every
// operation here, so the pixels come out exactly as if each call painted the whole
// image in turn.
struct QtGraphics::Direct {
    std::uint32_t* pixels = nullptr;
    std::ptrdiff_t stride = 0; // in pixels
    int width = 0;
    double height = 0; // of the drawing, in points
    double scale = 1;
    double dx = 0;
    double dy = 0;
    std::vector<PixelRect> clips;
    raster::CellRow scratch;
    bool batching = false;

    struct FillOp {
        Box rect;
        std::uint32_t color;
    };
    struct PathOp {
        std::vector<raster::EdgeSweep> sweeps; // one for each clip rectangle
        std::uint32_t color;
    };
    struct UnionOp {
        std::vector<raster::RectUnionSweep> sweeps;
        std::uint32_t color;
    };
    // Whole-pixel rectangles that wind the same way in an opaque colour cover whole
    // pixels only, so painting each one gives exactly their union, and faster.
    struct WholeRectsOp {
        std::vector<Box> rects;
        std::uint32_t color;
    };
    struct GradientOp {
        Box rect;
        // t at a device pixel's centre: a * (x + 0.5) + b * (y + 0.5) + c.
        double a, b, c;
        std::vector<Color> stops;
        int first = 0;                           // the first column of columnColors
        std::vector<std::uint32_t> columnColors; // when each column has one colour
        bool opaque = true;
        std::uint32_t colorAt(double t) const {
            const Color k = gradientColor(stops, t);
            return raster::premultiplied(k.red, k.green, k.blue, k.alpha);
        }
    };
    struct TileOp {
        Box rect;
        TileImage tile;
        int first = 0;
        std::vector<int> column; // the tile column under each device column
        std::vector<std::vector<std::uint32_t>>
            rows; // each tile row across the columns, made on use
        std::vector<char> rowOpaque;
    };
    using Op = std::variant<FillOp, PathOp, UnionOp, WholeRectsOp, GradientOp, TileOp>;
    std::vector<Op> ops;

    Vec map(Point p) const { return {p.x * scale + dx, (height - p.y) * scale + dy}; }

    Box deviceRect(const Rect& r) const {
        const Vec a = map({r.x, r.y}), b = map({r.x + r.width, r.y + r.height});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }

    std::uint32_t* row(int y) const { return pixels + stride * y; }

    void add(Op op) {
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

    void addPolygons(const std::vector<Polygon>& polys, std::uint32_t color) {
        if (polys.empty())
            return;
        // Axis-aligned rectangles that all wind the same way (the strokes of the
        // grid, the crosses and the markers): their non-zero fill is their union.
        if (std::all_of(polys.begin(), polys.end(), isAxisAlignedRect) &&
            std::all_of(polys.begin(), polys.end(), [&](const Polygon& p) {
                return (turning(p) > 0) == (turning(polys.front()) > 0);
            })) {
            std::vector<Box> boxes;
            boxes.reserve(polys.size());
            bool wholePixels = true;
            for (const Polygon& p : polys) {
                const auto [minX, maxX] = std::minmax({p[0].x, p[1].x, p[2].x, p[3].x});
                const auto [minY, maxY] = std::minmax({p[0].y, p[1].y, p[2].y, p[3].y});
                boxes.push_back({minX, minY, maxX, maxY});
                wholePixels = wholePixels && isWholePixel(minX) && isWholePixel(maxX) &&
                              isWholePixel(minY) && isWholePixel(maxY);
            }
            if (wholePixels && (color >> 24) == 255) {
                add(WholeRectsOp{std::move(boxes), color});
                return;
            }
            UnionOp op{{}, color};
            for (const PixelRect& c : clips)
                op.sweeps.emplace_back(boxes, c);
            add(std::move(op));
            return;
        }
        PathOp op{{}, color};
        for (const PixelRect& c : clips) {
            raster::EdgeSweep sweep(c);
            for (const Polygon& p : polys)
                sweep.addPolygon(p);
            op.sweeps.push_back(std::move(sweep));
        }
        add(std::move(op));
    }

    void paint(FillOp& op, int y0, int y1) {
        rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
            raster::blendRun(row(y) + x, n, op.color, coverage);
        });
    }

    void paint(WholeRectsOp& op, int y0, int y1) {
        for (const Box& b : op.rects)
            rectSpans(b, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                raster::blendRun(row(y) + x, n, op.color, coverage);
            });
    }

    void paint(UnionOp& op, int, int y1) {
        for (raster::RectUnionSweep& sweep : op.sweeps)
            sweep.run(y1, [&](int y, int x, int n, unsigned coverage) {
                raster::blendRun(row(y) + x, n, op.color, coverage);
            });
    }

    void paint(PathOp& op, int, int y1) {
        for (size_t i = 0; i < op.sweeps.size(); ++i) {
            const PixelRect& c = clips[i];
            // The partly covered pixels are read as well as written. Painting a batch,
            // the band is in the cache; painting one call, ask for the pixels a few
            // rows below, where the edges will be next, rather than wait for each
            // cache line in turn.
            const int lastRow = c.y1 - 1;
            if (batching)
                op.sweeps[i].run(
                    scratch, y1,
                    [&](int y, int x, unsigned coverage) {
                        raster::blendPixel(row(y) + x, op.color, coverage);
                    },
                    [&](int y, int x, int n, unsigned coverage) {
                        raster::blendRun(row(y) + x, n, op.color, coverage);
                    });
            else
                op.sweeps[i].run(
                    scratch, y1,
                    [&](int y, int x, unsigned coverage) {
                        __builtin_prefetch(row(std::min(y + kPrefetchRows, lastRow)) + x, 1);
                        raster::blendPixel(row(y) + x, op.color, coverage);
                    },
                    [&](int y, int x, int n, unsigned coverage) {
                        raster::blendRun(row(y) + x, n, op.color, coverage);
                    });
        }
    }

    void paint(GradientOp& op, int y0, int y1) {
        if (!op.columnColors.empty()) {
            rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                blendSpan(row(y) + x, op.columnColors.data() + (x - op.first), n, coverage,
                          op.opaque);
            });
        } else if (op.a == 0) {
            rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                raster::blendRun(row(y) + x, n, op.colorAt(op.b * (y + 0.5) + op.c), coverage);
            });
        } else {
            rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
                for (int i = 0; i < n; ++i)
                    raster::blendRun(row(y) + x + i, 1,
                                     op.colorAt(op.a * (x + i + 0.5) + op.b * (y + 0.5) + op.c),
                                     coverage);
            });
        }
    }

    void paint(TileOp& op, int y0, int y1) {
        rectSpans(op.rect, y0, y1, [&](int y, int x, int n, unsigned coverage) {
            const int v = wrap(height - (y + 0.5 - dy) / scale, op.tile.height);
            auto& colors = op.rows[static_cast<size_t>(v)];
            if (colors.empty()) {
                colors.resize(op.column.size());
                for (size_t i = 0; i < op.column.size(); ++i) {
                    const Color& k = op.tile.at(op.column[i], v);
                    colors[i] = raster::premultiplied(k.red, k.green, k.blue, k.alpha);
                    if ((colors[i] >> 24) != 255)
                        op.rowOpaque[static_cast<size_t>(v)] = 0;
                }
            }
            blendSpan(row(y) + x, colors.data() + (x - op.first), n, coverage,
                      op.rowOpaque[static_cast<size_t>(v)] != 0);
        });
    }

    // Paints every prepared call, a band of rows at a time, and lets them go.
    void flush() {
        if (ops.empty())
            return;
        int top = INT32_MAX, bottom = INT32_MIN;
        for (const PixelRect& c : clips) {
            top = std::min(top, c.y0);
            bottom = std::max(bottom, c.y1);
        }
        // About 512 KB of pixels a band, well inside the L2 cache.
        const int band =
            ops.size() == 1
                ? std::max(1, bottom - top)
                : std::clamp(static_cast<int>((512 << 10) / (4 * std::max(width, 1))), 8, 512);
        for (int y0 = top; y0 < bottom; y0 += band) {
            const int y1 = std::min(bottom, y0 + band);
            for (Op& op : ops)
                std::visit([&](auto& o) { paint(o, y0, y1); }, op);
        }
        ops.clear();
    }
};

namespace {

bool isDirectFormat(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QtGraphics::QtGraphics(QPainter& painter, double height)
    : QtGraphics(painter, height, Raster::Automatic) {}

QtGraphics::QtGraphics(QPainter& painter, double height, Raster raster)
    : painter_(painter), height_(height) {
    if (raster != Raster::Automatic || !painter.isActive())
        return;
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return;
    auto* image = static_cast<QImage*>(device);
    const QTransform t = painter.deviceTransform();
    if (!isDirectFormat(image->format()) || t.type() > QTransform::TxScale || t.m11() <= 0 ||
        t.m11() != t.m22() || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0)
        return;

    QRegion clip(0, 0, image->width(), image->height());
    const QRegion system = engine->systemClip();
    if (!system.isEmpty())
        clip &= system;
    if (painter.hasClipping())
        clip &= t.map(painter.clipRegion());

    auto direct = std::make_unique<Direct>();
    // constBits: the painter already holds the detached pixels; bits() could detach again.
    direct->pixels =
        reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(std::as_const(*image).constBits()));
    direct->stride = image->bytesPerLine() / 4;
    direct->width = image->width();
    direct->height = height;
    direct->scale = t.m11();
    direct->dx = t.dx();
    direct->dy = t.dy();
    for (const QRect& r : clip)
        direct->clips.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    direct->scratch.reserve(image->width());
    direct_ = std::move(direct);
}

QtGraphics::~QtGraphics() = default;

void QtGraphics::drawBatched(const std::function<void(Graphics&)>& draw) {
    if (!direct_ || direct_->batching) {
        draw(*this);
        return;
    }
    direct_->batching = true;
    draw(*this);
    direct_->flush();
    direct_->batching = false;
}

void QtGraphics::fillRect(const Rect& rect, const Color& color) {
    if (direct_) {
        direct_->add(
            Direct::FillOp{direct_->deviceRect(rect),
                           raster::premultiplied(color.red, color.green, color.blue, color.alpha)});
        return;
    }
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillRect(QRectF(rect.x, height_ - rect.y - rect.height, rect.width, rect.height),
                      qColor(color));
    painter_.restore();
}

namespace {

QPainterPath qPath(const Path& path, double height) {
    QPainterPath q;
    q.setFillRule(Qt::WindingFill);
    bool haveStart = false;
    QPointF start;
    bool open = false;
    auto flip = [height](Point p) { return QPointF(p.x, height - p.y); };
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move:
            q.moveTo(flip(e.point));
            start = flip(e.point);
            haveStart = open = true;
            break;
        case Path::Op::Line:
            if (!open) {
                q.moveTo(haveStart ? start : flip(e.point));
                open = true;
            }
            q.lineTo(flip(e.point));
            break;
        case Path::Op::Close:
            if (open)
                q.closeSubpath();
            open = false;
            break;
        case Path::Op::Rect: {
            const Rect& r = e.rect;
            q.moveTo(flip({r.x, r.y}));
            q.lineTo(flip({r.x + r.width, r.y}));
            q.lineTo(flip({r.x + r.width, r.y + r.height}));
            q.lineTo(flip({r.x, r.y + r.height}));
            q.closeSubpath();
            start = flip(r.origin());
            haveStart = true;
            open = false;
            break;
        }
        case Path::Op::Oval: {
            const Rect& r = e.rect;
            q.addEllipse(QRectF(r.x, height - r.y - r.height, r.width, r.height));
            start = flip({r.maxX(), r.midY()});
            haveStart = true;
            open = false;
            break;
        }
        }
    }
    return q;
}

} // namespace

void QtGraphics::fillPath(const Path& path, const Color& color) {
    if (direct_) {
        auto& d = *direct_;
        std::vector<Polygon> polygons;
        std::vector<bool> closed;
        flatten(
            path, [&d](Point p) { return d.map(p); }, d.scale, polygons, closed);
        d.addPolygons(polygons,
                      raster::premultiplied(color.red, color.green, color.blue, color.alpha));
        return;
    }
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillPath(qPath(path, height_), qColor(color));
    painter_.restore();
}

void QtGraphics::strokePath(const Path& path, const Color& color, double lineWidth) {
    if (direct_) {
        auto& d = *direct_;
        std::vector<Polygon> polygons, outline;
        std::vector<bool> closed;
        flatten(
            path, [&d](Point p) { return d.map(p); }, d.scale, polygons, closed);
        // A zero width is the thinnest line the device can show, one pixel.
        raster::strokeOutline(polygons, closed, lineWidth > 0 ? lineWidth * d.scale : 1.0, outline);
        d.addPolygons(outline,
                      raster::premultiplied(color.red, color.green, color.blue, color.alpha));
        return;
    }
    // QPainter blends each line of a path of lines on its own, so where lines cross
    // the colour would be applied twice: fill the stroke's outline once instead.
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth > 0 ? lineWidth : 1.0);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(5); // Qt counts from the join point: AppKit's limit of 10
    QPainterPath outline = stroker.createStroke(qPath(path, height_));
    outline.setFillRule(Qt::WindingFill);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillPath(outline, qColor(color));
    painter_.restore();
}

void QtGraphics::fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                                    double angleDegrees) {
    if (stops.empty())
        return;
    const Vec d = gradientDirection(angleDegrees);
    double start = 0, length = 0;
    gradientSpan(rect, d, start, length);
    if (direct_) {
        auto& g = *direct_;
        Direct::GradientOp op;
        op.rect = g.deviceRect(rect);
        op.stops = stops;
        // t is linear in the device pixel's centre (x, y): the view point is
        // ((x - dx) / scale, height - (y - dy) / scale).
        op.a = length > 0 ? d.x / g.scale / length : 0;
        op.b = length > 0 ? -d.y / g.scale / length : 0;
        op.c = length > 0
                   ? (-g.dx / g.scale * d.x + (g.height + g.dy / g.scale) * d.y - start) / length
                   : 0;
        if (op.b == 0) {
            // Each column one colour: work the row out once.
            op.first = std::max(0, static_cast<int>(std::floor(std::max(op.rect.x0, -1.0))));
            const int end =
                std::min(g.width, static_cast<int>(std::ceil(std::min(op.rect.x1, 1e9))));
            if (end <= op.first)
                return;
            op.columnColors.resize(static_cast<size_t>(end - op.first));
            for (int x = op.first; x < end; ++x) {
                const std::uint32_t c = op.colorAt(op.a * (x + 0.5) + op.c);
                op.columnColors[static_cast<size_t>(x - op.first)] = c;
                op.opaque = op.opaque && (c >> 24) == 255;
            }
        }
        g.add(std::move(op));
        return;
    }
    // QPainter: the gradient line in flipped coordinates, with the same evenly spaced stops.
    const QPointF from(d.x * start, height_ - d.y * start);
    const QPointF to(d.x * (start + length), height_ - d.y * (start + length));
    QLinearGradient gradient(from, to);
    for (size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(stops.size() == 1 ? 0.0 : static_cast<double>(i) / (stops.size() - 1),
                            qColor(stops[i]));
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillRect(QRectF(rect.x, height_ - rect.y - rect.height, rect.width, rect.height),
                      gradient);
    painter_.restore();
}

void QtGraphics::fillRectWithTile(const Rect& rect, const TileImage& tile) {
    if (tile.width <= 0 || tile.height <= 0 ||
        tile.pixels.size() < static_cast<size_t>(tile.width * tile.height))
        return;
    if (direct_) {
        auto& g = *direct_;
        Direct::TileOp op;
        op.rect = g.deviceRect(rect);
        op.first = std::max(0, static_cast<int>(std::floor(std::max(op.rect.x0, -1.0))));
        const int end = std::min(g.width, static_cast<int>(std::ceil(std::min(op.rect.x1, 1e9))));
        if (end <= op.first)
            return;
        op.tile = tile;
        // The tile point under each device pixel's centre; the tile repeats from the
        // view's origin, its row 0 at the bottom.
        op.column.resize(static_cast<size_t>(end - op.first));
        for (int x = op.first; x < end; ++x)
            op.column[static_cast<size_t>(x - op.first)] =
                wrap((x + 0.5 - g.dx) / g.scale, tile.width);
        op.rows.resize(static_cast<size_t>(tile.height));
        op.rowOpaque.assign(static_cast<size_t>(tile.height), 1);
        g.add(std::move(op));
        return;
    }
    // QPainter: the tile flipped to top-down rows, its origin at the view's bottom-left.
    QImage image(tile.width, tile.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
            image.setPixelColor(x, tile.height - 1 - y, qColor(tile.at(x, y)));
    QBrush brush(image);
    brush.setTransform(QTransform::fromTranslate(0, height_));
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.fillRect(QRectF(rect.x, height_ - rect.y - rect.height, rect.width, rect.height),
                      brush);
    painter_.restore();
}

} // namespace kelvaro::desktop
