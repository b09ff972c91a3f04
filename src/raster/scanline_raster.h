#pragma once

// The scanline rasteriser: exact-area antialiased coverage of polygons under the
// non-zero rule (one sweep for a whole path, so overlapping parts are covered
// once), the exact union of axis-aligned rectangles, butt-cap and mitre-join stroke
// outlines, and source-over painting into 32-bit premultiplied 0xAARRGGBB pixels.
// Curves other than the flattened ovals it is given, other fill rules, caps, joins,
// compositing operations and pixel formats are not drawn here.
// Coordinates are device pixels, origin top-left, y down.
//
// The coverage of a pixel is computed from the area of the pixel that the polygons
// cover (the scheme of FreeType's and AGG's scanline rasterisers): each edge
// leaves, in every pixel cell it crosses, its signed height (cover) and the signed
// share of the cell to its right (area); a sweep along the row adds the covers up,
// so only the cells that edges cross cost anything, and the runs between them are
// filled whole. Cover and area are fixed point, kCoverOne to a whole pixel, so the
// sums along a row are exact and do not depend on the order the edges come in.
//
// The prepared shapes (EdgeList, BoxList) are read-only once finished; a sweep is
// a cursor over one of them that can start at any row, so that separate threads
// can paint separate bands of rows of the same shapes, each with its own sweep,
// and every row comes out the same whichever band it falls in.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvaro::raster {

struct Vec {
    double x = 0;
    double y = 0;
};

// A half-open pixel rectangle [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A rectangle in device pixels, [x0, x1) x [y0, y1).
struct Box {
    double x0, y0, x1, y1;
};

// A colour as premultiplied 8-bit 0xAARRGGBB, from components 0 to 1.
std::uint32_t premultiplied(double red, double green, double blue, double alpha);

// x * a / 255, rounded, for the four 8-bit channels of x at once.
inline std::uint32_t scalePixel(std::uint32_t x, unsigned a) {
    std::uint32_t rb = (x & 0x00ff00ffu) * a;
    std::uint32_t ag = ((x >> 8) & 0x00ff00ffu) * a;
    rb = (rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8;
    return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

// Sets n pixels to one colour. Long runs use the processor's string store, which
// writes whole cache lines without reading them first: a full-frame fill then
// costs one pass over memory instead of a read and a write.
inline void fillPixels(std::uint32_t* p, int n, std::uint32_t color) {
#if defined(__x86_64__)
    if (n >= 64) {
        if (reinterpret_cast<std::uintptr_t>(p) & 7) {
            *p++ = color;
            --n;
        }
        std::size_t pairs = static_cast<std::size_t>(n) >> 1;
        const std::uint64_t two = (std::uint64_t{color} << 32) | color;
        asm volatile("rep stosq" : "+D"(p), "+c"(pairs) : "a"(two) : "memory");
        if (n & 1)
            *p = color;
        return;
    }
#endif
#if defined(__SSE2__)
    if (n >= 4) {
        // Four at a time, and the last four again where n is not a multiple of four:
        // storing a pixel twice costs less than a loop over the odd ones.
        const __m128i v = _mm_set1_epi32(static_cast<int>(color));
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), v);
        }
        if (i + 4 <= n)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
        if (n & 3)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), v);
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        p[i] = color;
}

// Paints the run [row, row + length) with a premultiplied colour at coverage 0 to
// 255, source-over.
inline void blendRun(std::uint32_t* row, int length, std::uint32_t color, unsigned coverage) {
    const std::uint32_t src = coverage >= 255 ? color : scalePixel(color, coverage);
    const unsigned srcAlpha = src >> 24;
    if (srcAlpha == 255) {
        fillPixels(row, length, src);
        return;
    }
    if (src == 0)
        return;
    const unsigned inverse = 255 - srcAlpha;
    for (int i = 0; i < length; ++i)
        row[i] = src + scalePixel(row[i], inverse);
}

#if defined(__SSE2__)
namespace detail {
// For each coverage c, the weights (255 - c, c) in each 32-bit lane: multiplied
// with a pixel's and a colour's channels side by side, they blend the two.
struct BlendWeights {
    alignas(16) std::uint32_t lanes[256][4];
};
constexpr BlendWeights makeBlendWeights() {
    BlendWeights w{};
    for (std::uint32_t c = 0; c < 256; ++c)
        for (std::uint32_t& lane : w.lanes[c])
            lane = (c << 16) | (255 - c);
    return w;
}
inline constexpr BlendWeights kBlendWeights = makeBlendWeights();
} // namespace detail
#endif

// Paints single pixels with one opaque colour at coverage 1 to 255: the pixel moves
// towards the colour by the coverage, in one step:
// (colour x coverage + pixel x (255 - coverage)) / 255, rounded, per channel.
class OpaquePixelBlend {
public:
#if defined(__SSE2__)
    explicit OpaquePixelBlend(std::uint32_t color)
        : lanes_(
              _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(color)), _mm_setzero_si128())) {}
#else
    explicit OpaquePixelBlend(std::uint32_t color) : color_(color) {}
#endif

    void operator()(std::uint32_t* p, unsigned coverage) const {
#if defined(__SSE2__)
        // Each channel of the pixel beside the colour's in 16-bit lanes, multiplied
        // with the weights and summed in 32-bit lanes: at most 255 x 255, and the
        // rounding adds at most 382.
        const __m128i d =
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*p)), _mm_setzero_si128());
        const __m128i w = _mm_load_si128(
            reinterpret_cast<const __m128i*>(detail::kBlendWeights.lanes[coverage & 255]));
        const __m128i t = _mm_madd_epi16(_mm_unpacklo_epi16(d, lanes_), w);
        const __m128i r = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), _mm_set1_epi32(0x80)), 8);
        const __m128i words = _mm_packs_epi32(r, r);
        *p = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
        const unsigned keep = 255 - coverage;
        const std::uint32_t d = *p;
        std::uint32_t rb = (color_ & 0x00ff00ffu) * coverage + (d & 0x00ff00ffu) * keep;
        rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
        std::uint32_t ag =
            ((color_ >> 8) & 0x00ff00ffu) * coverage + ((d >> 8) & 0x00ff00ffu) * keep;
        ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
        *p = ag | rb;
#endif
    }

private:
#if defined(__SSE2__)
    __m128i lanes_; // the colour's channels in 16-bit lanes
#else
    std::uint32_t color_;
#endif
};

// Paints one pixel with a premultiplied colour at coverage 1 to 255, source-over.
inline void blendPixel(std::uint32_t* p, std::uint32_t color, unsigned coverage) {
    if ((color >> 24) == 255) {
        OpaquePixelBlend{color}(p, coverage);
        return;
    }
    const std::uint32_t src = coverage >= 255 ? color : scalePixel(color, coverage);
    *p = src + scalePixel(*p, 255 - (src >> 24));
}

// Paints n pixels of per-pixel premultiplied colours at one coverage, source-over.
void blendSpan(std::uint32_t* dst, const std::uint32_t* src, int n, unsigned coverage,
               bool srcOpaque);

// A closed polyline in device pixels.
using Polygon = std::vector<Vec>;

// The outline of a stroke of the given subpaths with butt caps and mitre joins
// (mitre limit 10, bevel beyond), as polygons whose non-zero union is the stroked
// area: every polygon winds the same way, except that a closed convex subpath
// gives the ring between its outer and inner offsets as two opposite loops.
void strokeOutline(const std::vector<Polygon>& subpaths, const std::vector<bool>& closed,
                   double width, std::vector<Polygon>& out);

// A whole pixel's cover or area in fixed point.
constexpr int kCoverShift = 16;
constexpr int kCoverOne = 1 << kCoverShift;

// The 8-bit coverage, 0 to 255, of a fixed-point area (whatever its winding sign).
inline unsigned coverageOf(int value) {
    const unsigned a = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    if (a >= static_cast<unsigned>(kCoverOne))
        return 255;
    return (a * 255u + kCoverOne / 2) >> kCoverShift;
}

// A height from a row's top, 0 to 1, in fixed point.
inline int heightInRow(double t) {
    return static_cast<int>(t * kCoverOne + 0.5);
}

// One row of cells, the scratch space of the sweeps. It is left clear after every
// row, so sweeps of different shapes can share it; each thread needs its own.
class CellRow {
public:
    void reserve(int width);

private:
    friend class EdgeSweep;
    struct Cell {
        std::int32_t cover = 0;
        std::int32_t area = 0;
    };

    // The row's cells as one sweep of a row adds to them, with the span of cells
    // touched so far: a value the sweep keeps in registers while it works, instead
    // of going back to the vectors for every cell.
    struct Cursor {
        Cell* cells;
        std::uint64_t* bits;
        int minX;
        int maxX;

        // The caller keeps minX and maxX around the cells it adds.
        void add(int x, int cover, int area) {
            Cell& c = cells[x];
            c.cover += cover;
            c.area += area;
            bits[x >> 6] |= std::uint64_t{1} << (x & 63);
        }

        void touch(int from, int to) {
            minX = std::min(minX, from);
            maxX = std::max(maxX, to);
        }

        // Marks the cells [from, to) as touched, their cover and area added apart:
        // the cells an edge crosses in a row mostly lie within one word, set in one go.
        void mark(int from, int to) {
            if (to - from == 2 && (from & 63) != 63) {
                // Two cells in one word, the most common case: an edge from one
                // cell into the next.
                bits[from >> 6] |= std::uint64_t{3} << (from & 63);
                return;
            }
            if (to <= from)
                return;
            const int firstWord = from >> 6, lastWord = (to - 1) >> 6;
            const std::uint64_t head = ~std::uint64_t{0} << (from & 63);
            const std::uint64_t tail = ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
            if (firstWord == lastWord) {
                bits[firstWord] |= head & tail;
                return;
            }
            bits[firstWord] |= head;
            for (int word = firstWord + 1; word < lastWord; ++word)
                bits[word] = ~std::uint64_t{0};
            bits[lastWord] |= tail;
        }
    };

    Cursor cursor(int width) { return {cells_.data(), bits_.data(), width, -1}; }

    std::vector<Cell> cells_;
    std::vector<std::uint64_t> bits_;
};

// The edges of polygons inside a clip rectangle, prepared for sweeping under the
// non-zero rule. A pixel's coverage is the covered share of its area, exact where
// at most one edge crosses it or the edges crossing it bound disjoint areas (where
// two partly covered shapes overlap in a pixel, their coverages are added, up to 1).
class EdgeList {
public:
    explicit EdgeList(PixelRect clip);
    void addPolygon(const Polygon& polygon);
    void addEdge(Vec a, Vec b);
    // Sorts the edges; no edge may be added afterwards, and sweeps may start.
    void finish();
    const PixelRect& clip() const { return clip_; }
    size_t size() const { return edges_.size(); }

private:
    friend class EdgeSweep;
    // x is relative to the clip's left side.
    struct Edge {
        double x0, x1; // at y0 and at y1
        double slope;  // dx / dy
        double yPerX;  // |dy / dx|, 0 for an upright edge
        double y0, y1; // y0 < y1
        int dir;       // +1 when the original edge ran downwards
        // The rows [fullFrom, fullTo) lie wholly inside the edge's height, and rowEnd
        // is the first row below it: whole rows, compared with the row without
        // turning it into a double.
        int fullFrom, fullTo, rowEnd;
    };

    PixelRect clip_;
    int width_ = 0;
    bool finished_ = false;
    std::vector<Edge> edges_;
};

// A sweep over an EdgeList from a given row down. Each row is computed from the
// edges alone, so it comes out the same wherever the sweep started.
class EdgeSweep {
public:
    EdgeSweep(const EdgeList& edges, int rowStart);

    // Sweeps the rows from where the last call stopped up to rowEnd (exclusive),
    // left to right: calls pixel(y, x, coverage 1 to 255) for each pixel that edges
    // cross and span(y, x, length, coverage) for each run of pixels between them.
    template <class PixelFn, class SpanFn>
    void run(CellRow& scratch, int rowEnd, PixelFn&& pixel, SpanFn&& span);

    // The same sweep, painting through a painter made for each row with cells:
    // rowPaint(y) returns a value with pixel(x, coverage) and span(x, length,
    // coverage), x a std::ptrdiff_t, so that whatever depends on the row alone (where the row's
    // pixels are) is worked out once a row and not for every pixel.
    template <class RowPaintFn> void runRows(CellRow& scratch, int rowEnd, RowPaintFn&& rowPaint);

private:
    using Edge = EdgeList::Edge;
    bool done() const {
        return row_ >= list_->clip_.y1 || (next_ >= list_->edges_.size() && active_.empty());
    }
    void edgeCellsInRow(CellRow::Cursor& cells, const Edge& e, int row) const;
    // The cells of an edge across a whole row from xa to xb (ia the cell of xa) when
    // it crosses exactly two, both inside the clip; false, and nothing added, otherwise.
    bool twoCellsInRow(CellRow::Cursor& cells, const Edge& e, double xa, double xb, int ia) const;
    // The cells of the part of e from (xa, ta) to (xb, tb), ta < tb its heights below
    // the row's top, quantised to qa and qb.
    void partCells(CellRow::Cursor& cells, const Edge& e, double xa, double xb, double ta,
                   double tb, int qa, int qb) const;

    const EdgeList* list_;
    int width_;
    int row_;
    size_t next_ = 0;
    std::vector<const Edge*> active_;
};

// What a sweep paints in a run of rows, kept so that the same edges can be painted
// again, in any colour and over any pixels, without sweeping them: each row's partly
// covered pixels and the runs between them, with their coverage, in the order the
// sweep gives them. It depends on the edges and the rows alone.
class CoverageRows {
public:
    // Rows [rowStart, rowEnd), to be recorded from a sweep that starts at rowStart,
    // in at most maxBytes: beyond that the recording stops and is incomplete.
    CoverageRows(int rowStart, int rowEnd, size_t maxBytes)
        : rowStart_(rowStart), rowEnd_(rowEnd), maxItems_(maxBytes / sizeof(Item)) {}

    // Sweeps on up to rowEnd (exclusive) as sweep.runRows does, painting through
    // rowPaint, and keeps what each row gets.
    template <class RowPaintFn>
    void record(EdgeSweep& sweep, CellRow& scratch, int rowEnd, RowPaintFn&& rowPaint);
    // Closes the recording once the sweep has come down to the last row.
    void finish();

    // Paints rows [from, to) again through rowPaint, as the sweep painted them.
    template <class RowPaintFn> void paint(int from, int to, RowPaintFn&& rowPaint) const;

    size_t bytes() const {
        return items_.capacity() * sizeof(Item) + rowEnds_.capacity() * sizeof(std::uint32_t);
    }
    // Whether every row was recorded whole, so that paint gives what the sweep gave.
    bool complete() const { return !incomplete_; }

private:
    struct Item {
        std::int32_t x;
        std::uint32_t run; // length << 8 | coverage; length 0 is a partly covered pixel
    };
    static constexpr int kMaxRun = (1 << 24) - 1;
    void add(std::ptrdiff_t x, int length, unsigned coverage) {
        if (items_.size() >= maxItems_ || length > kMaxRun) {
            incomplete_ = true;
            return;
        }
        items_.push_back(
            {static_cast<std::int32_t>(x), static_cast<std::uint32_t>(length) << 8 | coverage});
    }
    // Where each row recorded so far ends in items_.
    void closeRowsBefore(int row) {
        while (rowStart_ + static_cast<int>(rowEnds_.size()) < row)
            rowEnds_.push_back(static_cast<std::uint32_t>(items_.size()));
    }

    int rowStart_;
    int rowEnd_;
    size_t maxItems_;
    bool incomplete_ = false;
    std::vector<Item> items_;
    std::vector<std::uint32_t> rowEnds_; // one for each row, past its last item
};

// Axis-aligned rectangles inside a clip, prepared for sweeping their union.
class BoxList {
public:
    BoxList(const std::vector<Box>& boxes, PixelRect clip);
    const PixelRect& clip() const { return clip_; }

private:
    friend class RectUnionSweep;
    PixelRect clip_;
    int width_ = 0;
    std::vector<Box> boxes_; // clipped, sorted by top
};

// The exact coverage of the union of a BoxList's rectangles, from a given row
// down: where two rectangles share a partly covered pixel, the pixel is covered by
// the area of their union, not by the sum of their areas.
class RectUnionSweep {
public:
    RectUnionSweep(const BoxList& boxes, int rowStart);
    // Sweeps up to rowEnd, calling span(y, x, length, coverage 1 to 255).
    template <class SpanFn> void run(int rowEnd, SpanFn&& span);

private:
    bool done() const {
        return row_ >= list_->clip_.y1 || (next_ >= list_->boxes_.size() && active_.empty());
    }
    void accumulateRow(int row);

    const BoxList* list_;
    int row_;
    size_t next_ = 0;
    std::vector<const Box*> active_;
    std::vector<std::int32_t> coverage_; // fixed point, kCoverOne to a pixel
    std::vector<double> cuts_;
    std::vector<std::pair<double, double>> spans_;
    int minX_ = 0;
    int maxX_ = -1;
};

template <class PixelFn, class SpanFn>
void EdgeSweep::run(CellRow& scratch, int rowEnd, PixelFn&& pixel, SpanFn&& span) {
    struct Row {
        PixelFn& pixelFn;
        SpanFn& spanFn;
        int y;
        void pixel(std::ptrdiff_t x, unsigned coverage) const {
            pixelFn(y, static_cast<int>(x), coverage);
        }
        void span(std::ptrdiff_t x, int n, unsigned coverage) const {
            spanFn(y, static_cast<int>(x), n, coverage);
        }
    };
    runRows(scratch, rowEnd, [&](int y) { return Row{pixel, span, y}; });
}

template <class RowPaintFn>
void EdgeSweep::runRows(CellRow& scratch, int rowEnd, RowPaintFn&& rowPaint) {
    const std::vector<Edge>& edges = list_->edges_;
    // Pixel positions in the walk are address-sized, so that they index the cells
    // and the pixels without widening at every cell.
    const std::ptrdiff_t x0 = list_->clip_.x0;
    rowEnd = std::min(rowEnd, list_->clip_.y1);
    while (row_ < rowEnd && !done()) {
        const int row = row_;
        if (active_.empty() && edges[next_].y0 >= row + 1) {
            // Nothing until the next edge starts.
            row_ = std::min(rowEnd, static_cast<int>(edges[next_].y0));
            continue;
        }
        while (next_ < edges.size() && edges[next_].y0 < row + 1)
            active_.push_back(&edges[next_++]);
        CellRow::Cursor touched = scratch.cursor(width_);
        // The edges that go on below the row are kept in place, in order.
        const Edge** kept = active_.data();
        for (const Edge *const *it = active_.data(), *const *stop = it + active_.size(); it != stop;
             ++it) {
            const Edge& e = **it;
            // Most rows lie wholly inside an edge's height, and most edges are steep:
            // the edge crosses the row inside one cell, its full height.
            if (row >= e.fullFrom && row < e.fullTo) {
                // A whole row ends on the edge's bottom exactly when that is the row's
                // bottom, so the ints tell what comparing y1 with row + 1 would.
                const bool atBottom = row + 1 == e.rowEnd;
                const double xa = e.x0 + (row - e.y0) * e.slope;
                const double xb = atBottom ? e.x1 : xa + e.slope;
                const int ia = static_cast<int>(xa);
                if (ia == static_cast<int>(xb) && ia < width_) {
                    // Scaling by a whole pixel's cover is exact, and truncation is
                    // symmetric: the same as the share of (dir x kCoverOne) as a double.
                    const double right = 1 - ((xa + xb) * 0.5 - ia);
                    touched.add(ia, e.dir * kCoverOne,
                                e.dir * static_cast<int>(right * double{kCoverOne}));
                    touched.touch(ia, ia);
                } else {
                    // Across more than one cell: its end worked out from its start as
                    // for a part of a row, so the cells are the same either way.
                    const double end = atBottom ? e.x1 : e.x0 + (row + 1.0 - e.y0) * e.slope;
                    if (!twoCellsInRow(touched, e, xa, end, ia))
                        partCells(touched, e, xa, end, 0.0, 1.0, 0, kCoverOne);
                }
            } else {
                edgeCellsInRow(touched, e, row);
            }
            if (row + 1 < e.rowEnd)
                *kept++ = &e;
        }
        active_.resize(static_cast<size_t>(kept - active_.data()));
        row_ = row + 1;
        if (touched.maxX < 0)
            continue;

        // The row's cells, left to right: before each cell, the run of pixels since the
        // last one, which the winding so far covers evenly; then the cell's pixel.
        const auto paint = rowPaint(row);
        std::uint64_t* const bits = touched.bits;
        CellRow::Cell* const cells = touched.cells;
        const int lastWord = std::min(touched.maxX, width_ - 1) >> 6;
        int acc = 0;
        std::ptrdiff_t runStart = 0; // the first pixel after the last cell
        for (int word = touched.minX >> 6; word <= lastWord; ++word) {
            std::uint64_t w = bits[word];
            if (!w)
                continue;
            bits[word] = 0;
            do {
                const std::ptrdiff_t x = (std::ptrdiff_t{word} << 6) + __builtin_ctzll(w);
                w &= w - 1;
                if (x > runStart && acc != 0)
                    if (unsigned c = coverageOf(acc))
                        paint.span(x0 + runStart, static_cast<int>(x - runStart), c);
                CellRow::Cell& cell = cells[x];
                const int value = acc + cell.area;
                acc += cell.cover;
                cell = CellRow::Cell{};
                if (unsigned c = coverageOf(value))
                    paint.pixel(x0 + x, c);
                runStart = x + 1;
            } while (w);
        }
        if (width_ > runStart && acc != 0)
            if (unsigned c = coverageOf(acc))
                paint.span(x0 + runStart, static_cast<int>(width_ - runStart), c);
    }
}

// The cells that the part of an edge inside one row touches. For each cell, cover is
// the signed height of the part inside it, and area the signed share of the pixel to
// the right of that part: a pixel's coverage is the cover of every cell to its left
// plus its own area. Heights are quantised where the edge crosses a cell's side, so
// the covers of one edge's cells add up to its height in the row exactly, and the
// heights where two edges meet are the same for both. Every x here is 0 or more, so
// truncation is floor. Cells at the clip's right side or beyond cover nothing
// visible and are left out.
[[gnu::always_inline]] inline void EdgeSweep::partCells(CellRow::Cursor& cells, const Edge& e,
                                                        double xa, double xb, double ta, double tb,
                                                        int qa, int qb) const {
    const int dy = (qb - qa) * e.dir;
    auto add = [&](int x, int cover, double right) {
        if (x < width_)
            cells.add(x, cover, static_cast<int>(cover * right));
    };
    const int ia = static_cast<int>(xa);
    if (ia == static_cast<int>(xb)) {
        add(ia, dy, 1 - ((xa + xb) * 0.5 - ia));
        cells.touch(ia, ia);
        return;
    }
    // Walk the cells from left to right; each takes the height of its share of the edge.
    const bool rising = xa < xb; // y grows with x
    const double lo = rising ? xa : xb, hi = rising ? xb : xa;
    const double yLo = rising ? ta : tb;
    const double yPerX = rising ? e.yPerX : -e.yPerX;
    const int qEnd = rising ? qb : qa;
    const int sign = rising ? e.dir : -e.dir;
    const int first = static_cast<int>(lo);
    int last = static_cast<int>(hi);
    if (last == hi)
        --last; // ends on the cell's left side: nothing of it in that cell
    cells.touch(first, last);
    if (first == last) {
        add(first, dy, 1 - ((lo + hi) * 0.5 - first));
        return;
    }
    // The cells' cover and area go straight in, and the cells inside the clip are
    // marked at the end in one go.
    CellRow::Cell* const cell = cells.cells;
    int q = rising ? qa : qb;
    int next = heightInRow(yLo + (first + 1 - lo) * yPerX);
    if (first < width_) {
        const int cover = sign * (next - q);
        cell[first].cover += cover;
        cell[first].area += static_cast<int>(cover * ((first + 1 - lo) * 0.5));
    }
    q = next;
    const int fullEnd = std::min(last, width_);
    for (int c = first + 1; c < fullEnd; ++c) {
        next = heightInRow(yLo + (c + 1 - lo) * yPerX);
        const int cover = sign * (next - q);
        cell[c].cover += cover;
        cell[c].area += cover / 2;
        q = next;
    }
    if (last < width_) {
        const int cover = sign * (qEnd - q);
        cell[last].cover += cover;
        cell[last].area += static_cast<int>(cover * (1 - (hi - last) * 0.5));
    }
    cells.mark(first, std::min(last + 1, width_));
}

// An edge from one cell into the next, the most common way a slanted edge crosses a
// row: the cover and area partCells would give the two cells, worked out directly.
// Falling (xb < xa), partCells walks up from the row's bottom: its heights there are
// 1 - the rising ones' and its signs the other way round, which comes to the same
// numbers exactly.
[[gnu::always_inline]] inline bool EdgeSweep::twoCellsInRow(CellRow::Cursor& cells, const Edge& e,
                                                            double xa, double xb, int ia) const {
    const int ib = static_cast<int>(xb);
    const bool rising = xa < xb;
    const int first = rising ? ia : ib, last = rising ? ib : ia;
    const double lo = rising ? xa : xb, hi = rising ? xb : xa;
    if (last != first + 1 || hi == last || last >= width_)
        return false;
    const double share = first + 1 - lo; // the first cell's part of the edge, across
    const double along = share * e.yPerX;
    const int split = rising ? heightInRow(along) : kCoverOne - heightInRow(1 - along);
    const int cover1 = e.dir * split, cover2 = e.dir * (kCoverOne - split);
    CellRow::Cell* const cell = cells.cells;
    cell[first].cover += cover1;
    cell[first].area += static_cast<int>(cover1 * (share * 0.5));
    cell[last].cover += cover2;
    cell[last].area += static_cast<int>(cover2 * (1 - (hi - last) * 0.5));
    if ((first & 63) != 63)
        cells.bits[first >> 6] |= std::uint64_t{3} << (first & 63);
    else {
        cells.bits[first >> 6] |= std::uint64_t{1} << 63;
        cells.bits[last >> 6] |= 1;
    }
    cells.touch(first, last);
    return true;
}

// The part of an edge inside one row, where it starts or ends within the row.
[[gnu::always_inline]] inline void EdgeSweep::edgeCellsInRow(CellRow::Cursor& cells, const Edge& e,
                                                             int row) const {
    const double rowTop = row, rowBottom = row + 1.0;
    const double ya = e.y0 > rowTop ? e.y0 : rowTop;
    const double yb = e.y1 < rowBottom ? e.y1 : rowBottom;
    const double xa = ya == e.y0 ? e.x0 : e.x0 + (ya - e.y0) * e.slope;
    const double xb = yb == e.y1 ? e.x1 : e.x0 + (yb - e.y0) * e.slope;
    partCells(cells, e, xa, xb, ya - rowTop, yb - rowTop, heightInRow(ya - rowTop),
              heightInRow(yb - rowTop));
}

template <class RowPaintFn>
void CoverageRows::record(EdgeSweep& sweep, CellRow& scratch, int rowEnd, RowPaintFn&& rowPaint) {
    using Paint = decltype(rowPaint(0));
    struct Recording {
        Paint paint;
        CoverageRows* rows;
        void pixel(std::ptrdiff_t x, unsigned coverage) const {
            rows->add(x, 0, coverage);
            paint.pixel(x, coverage);
        }
        void span(std::ptrdiff_t x, int n, unsigned coverage) const {
            rows->add(x, n, coverage);
            paint.span(x, n, coverage);
        }
    };
    sweep.runRows(scratch, rowEnd, [&](int y) {
        // Rows that the sweep passed over got nothing.
        closeRowsBefore(y);
        return Recording{rowPaint(y), this};
    });
}

template <class RowPaintFn>
void CoverageRows::paint(int from, int to, RowPaintFn&& rowPaint) const {
    from = std::max(from, rowStart_);
    to = std::min(to, rowStart_ + static_cast<int>(rowEnds_.size()));
    for (int y = from; y < to; ++y) {
        const size_t i = static_cast<size_t>(y - rowStart_);
        const Item* it = items_.data() + (i == 0 ? 0 : rowEnds_[i - 1]);
        const Item* const end = items_.data() + rowEnds_[i];
        if (it == end)
            continue;
        const auto row = rowPaint(y);
        for (; it != end; ++it) {
            const unsigned coverage = it->run & 255, length = it->run >> 8;
            if (length == 0)
                row.pixel(it->x, coverage);
            else
                row.span(it->x, static_cast<int>(length), coverage);
        }
    }
}

template <class SpanFn> void RectUnionSweep::run(int rowEnd, SpanFn&& span) {
    const std::vector<Box>& boxes = list_->boxes_;
    const int x0 = list_->clip_.x0;
    rowEnd = std::min(rowEnd, list_->clip_.y1);
    while (row_ < rowEnd && !done()) {
        const int row = row_;
        if (active_.empty() && boxes[next_].y0 >= row + 1) {
            row_ = std::min(rowEnd, static_cast<int>(boxes[next_].y0));
            continue;
        }
        accumulateRow(row);
        // Runs of equal coverage.
        for (int x = minX_; x <= maxX_;) {
            const unsigned c = coverageOf(coverage_[static_cast<size_t>(x)]);
            int end = x + 1;
            while (end <= maxX_ && coverageOf(coverage_[static_cast<size_t>(end)]) == c)
                ++end;
            if (c)
                span(row, x0 + x, end - x, c);
            std::fill(coverage_.begin() + x, coverage_.begin() + end, 0);
            x = end;
        }
        row_ = row + 1;
    }
}

} // namespace kelvaro::raster
