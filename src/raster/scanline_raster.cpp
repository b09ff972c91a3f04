#include "raster/scanline_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvaro::raster {

namespace {

std::uint32_t channel(double v, double alpha) {
    const double c = std::clamp(v, 0.0, 1.0) * std::clamp(alpha, 0.0, 1.0);
    return static_cast<std::uint32_t>(std::lround(c * 255.0));
}

double cross(Vec a, Vec b) {
    return a.x * b.y - a.y * b.x;
}

double signedArea(const Polygon& p) {
    double sum = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i)
        sum += cross(p[i], p[(i + 1) % n]);
    return sum / 2;
}

void pushOriented(std::vector<Polygon>& out, Polygon p) {
    if (signedArea(p) < 0)
        std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
}

} // namespace

std::uint32_t premultiplied(double red, double green, double blue, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    return (static_cast<std::uint32_t>(std::lround(a * 255.0)) << 24) | (channel(red, a) << 16) |
           (channel(green, a) << 8) | channel(blue, a);
}

void blendSpan(std::uint32_t* dst, const std::uint32_t* src, int n, unsigned coverage,
               bool srcOpaque) {
    if (coverage >= 255 && srcOpaque) {
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(std::uint32_t));
        return;
    }
    for (int i = 0; i < n; ++i) {
        const std::uint32_t c = coverage >= 255 ? src[i] : scalePixel(src[i], coverage);
        dst[i] = c + scalePixel(dst[i], 255 - (c >> 24));
    }
}

namespace {

constexpr double kMiterLimit = 10.0;

// The offset of the two lines meeting at a corner with offset normals n1 and n2
// (each of length half): the mitre vector from the corner, or nothing beyond the limit.
bool mitreVector(Vec n1, Vec n2, double half, Vec& m) {
    const double denominator = half * half + (n1.x * n2.x + n1.y * n2.y);
    // cos of half the turn is sqrt(denominator / 2) / half; the mitre is 1 / that long.
    if (!(denominator > 0) || 2 * denominator * kMiterLimit * kMiterLimit <= 4 * half * half)
        return false;
    const double k = half * half / denominator;
    m = {(n1.x + n2.x) * k, (n1.y + n2.y) * k};
    return true;
}

// A closed convex loop whose stroke is the ring between its outer mitred offset and
// its inner offset: two loops instead of a quad and a join per segment. False when
// the loop is not convex or the inner offset folds over (the line is too wide).
bool strokeConvexLoop(const Polygon& pts, double half, std::vector<Polygon>& out) {
    const size_t n = pts.size();
    if (n < 3)
        return false;
    double turnSign = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec a = pts[i], b = pts[(i + 1) % n], c = pts[(i + 2) % n];
        const double turn = cross({b.x - a.x, b.y - a.y}, {c.x - b.x, c.y - b.y});
        if (turn == 0)
            continue;
        if (turnSign == 0)
            turnSign = turn;
        else if ((turn > 0) != (turnSign > 0))
            return false;
    }
    if (turnSign == 0)
        return false;
    std::vector<Vec> normals(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec a = pts[i], b = pts[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // Pointing out of the loop: away from the side it turns to.
        const double side = turnSign > 0 ? 1.0 : -1.0;
        normals[i] = {side * dy / len * half, -side * dx / len * half};
    }
    Polygon outer, inner;
    outer.reserve(n + 8);
    inner.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec p = pts[i];
        const Vec n1 = normals[(i + n - 1) % n], n2 = normals[i];
        Vec m;
        const bool mitred = mitreVector(n1, n2, half, m);
        if (mitred)
            outer.push_back({p.x + m.x, p.y + m.y});
        else {
            outer.push_back({p.x + n1.x, p.y + n1.y});
            outer.push_back({p.x + n2.x, p.y + n2.y});
        }
        // The inner side always meets at the corner of the two inner offset lines.
        if (!mitred && !mitreVector(n1, n2, half, m)) {
            const double k =
                half * half / std::max(1e-12, half * half + (n1.x * n2.x + n1.y * n2.y));
            m = {(n1.x + n2.x) * k, (n1.y + n2.y) * k};
        }
        inner.push_back({p.x - m.x, p.y - m.y});
    }
    // The inner loop must run the same way as the segments it offsets.
    for (size_t i = 0; i < n; ++i) {
        const Vec a = pts[i], b = pts[(i + 1) % n];
        const Vec ia = inner[i], ib = inner[(i + 1) % n];
        if ((ib.x - ia.x) * (b.x - a.x) + (ib.y - ia.y) * (b.y - a.y) <= 0)
            return false;
    }
    pushOriented(out, std::move(outer));
    if (signedArea(inner) > 0)
        std::reverse(inner.begin(), inner.end());
    out.push_back(std::move(inner));
    return true;
}

} // namespace

void strokeOutline(const std::vector<Polygon>& subpaths, const std::vector<bool>& closed,
                   double width, std::vector<Polygon>& out) {
    const double half = width / 2;
    if (!(half > 0))
        return;
    for (size_t s = 0; s < subpaths.size(); ++s) {
        // Drop repeated points: a zero-length segment has no direction and no area.
        Polygon pts;
        for (const Vec& v : subpaths[s])
            if (pts.empty() || v.x != pts.back().x || v.y != pts.back().y)
                pts.push_back(v);
        const bool isClosed = closed[s];
        if (isClosed && pts.size() > 1 && pts.front().x == pts.back().x &&
            pts.front().y == pts.back().y)
            pts.pop_back();
        const size_t n = pts.size();
        if (n < 2)
            continue;
        if (isClosed && strokeConvexLoop(pts, half, out))
            continue;
        const size_t segments = isClosed ? n : n - 1;
        auto normalOf = [&](size_t i) {
            const Vec a = pts[i], b = pts[(i + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len = std::hypot(dx, dy);
            return Vec{-dy / len * half, dx / len * half};
        };
        for (size_t i = 0; i < segments; ++i) {
            const Vec a = pts[i], b = pts[(i + 1) % n], nv = normalOf(i);
            pushOriented(out, {{a.x + nv.x, a.y + nv.y},
                               {b.x + nv.x, b.y + nv.y},
                               {b.x - nv.x, b.y - nv.y},
                               {a.x - nv.x, a.y - nv.y}});
        }
        // Joins: fill the wedge on the outer side of each corner, out to the mitre
        // point, or cut off square (bevel) beyond the mitre limit.
        const size_t joins = isClosed ? n : n - 2;
        for (size_t j = 0; j < joins; ++j) {
            const size_t in = isClosed ? (j + n - 1) % n : j;
            const size_t outSeg = isClosed ? j : j + 1;
            const Vec p = pts[outSeg];
            const Vec d1{p.x - pts[in].x, p.y - pts[in].y};
            const Vec d2{pts[(outSeg + 1) % n].x - p.x, pts[(outSeg + 1) % n].y - p.y};
            const double turn = cross(d1, d2);
            if (turn == 0 && d1.x * d2.x + d1.y * d2.y > 0)
                continue; // straight on: the two quads already meet
            // The outer side is the one the path turns away from.
            const double side = turn > 0 ? -1.0 : 1.0;
            const Vec n1 = normalOf(in), n2 = normalOf(outSeg);
            const Vec o1{side * n1.x, side * n1.y}, o2{side * n2.x, side * n2.y};
            const Vec c1{p.x + o1.x, p.y + o1.y}, c2{p.x + o2.x, p.y + o2.y};
            Vec m;
            if (mitreVector(o1, o2, half, m))
                pushOriented(out, {p, c1, {p.x + m.x, p.y + m.y}, c2});
            else
                pushOriented(out, {p, c1, c2});
        }
    }
}

void CellRow::reserve(int width) {
    const size_t count = static_cast<size_t>(std::max(width, 0)) + 1;
    if (cells_.size() < count) {
        cells_.assign(count, Cell{});
        bits_.assign(count / 64 + 1, 0);
    }
}

EdgeList::EdgeList(PixelRect clip) : clip_(clip), width_(clip.empty() ? 0 : clip.x1 - clip.x0) {}

void EdgeList::addPolygon(const Polygon& polygon) {
    for (size_t i = 0, n = polygon.size(); i < n; ++i)
        addEdge(polygon[i], polygon[(i + 1) % n]);
}

void EdgeList::addEdge(Vec a, Vec b) {
    if (finished_ || clip_.empty() || a.y == b.y || !std::isfinite(a.x + a.y + b.x + b.y))
        return;
    // Rows are independent, so the parts above and below the clip are simply cut away.
    const double top = clip_.y0, bottom = clip_.y1;
    if (std::max(a.y, b.y) <= top || std::min(a.y, b.y) >= bottom)
        return;
    auto onEdgeAtY = [&](double y) { return Vec{a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), y}; };
    const Vec p = a.y < top ? onEdgeAtY(top) : a.y > bottom ? onEdgeAtY(bottom) : a;
    const Vec q = b.y < top ? onEdgeAtY(top) : b.y > bottom ? onEdgeAtY(bottom) : b;

    // Left of the clip an edge still covers everything to its right, so that part is
    // moved onto the clip's left side; right of the clip it covers nothing visible.
    const double left = clip_.x0, right = clip_.x1;
    const int dir = p.y < q.y ? 1 : -1;
    double cuts[4] = {0, 1, 1, 1};
    int count = 1;
    if (p.x != q.x)
        for (double x : {left, right}) {
            const double t = (x - p.x) / (q.x - p.x);
            if (t > 0 && t < 1)
                cuts[count++] = t;
        }
    if (count == 3 && cuts[1] > cuts[2])
        std::swap(cuts[1], cuts[2]);
    cuts[count] = 1;
    for (int i = 0; i < count; ++i) {
        const double t0 = cuts[i], t1 = cuts[i + 1];
        Vec s = t0 == 0 ? p : Vec{p.x + (q.x - p.x) * t0, p.y + (q.y - p.y) * t0};
        Vec e = t1 == 1 ? q : Vec{p.x + (q.x - p.x) * t1, p.y + (q.y - p.y) * t1};
        const double mid = (s.x + e.x) / 2;
        if (mid >= right)
            continue;
        if (mid <= left)
            s.x = e.x = left;
        s.x = std::clamp(s.x, left, right) - left;
        e.x = std::clamp(e.x, left, right) - left;
        if (s.y == e.y)
            continue;
        if (s.y > e.y)
            std::swap(s, e);
        const double slope = (e.x - s.x) / (e.y - s.y);
        edges_.push_back({s.x, e.x, slope, slope != 0 ? 1 / std::abs(slope) : 0, s.y, e.y, dir,
                          static_cast<int>(std::ceil(s.y)), static_cast<int>(std::floor(e.y)),
                          static_cast<int>(std::ceil(e.y))});
    }
}

void EdgeList::finish() {
    if (finished_)
        return;
    finished_ = true;
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge& l, const Edge& r) { return l.y0 < r.y0; });
}

EdgeSweep::EdgeSweep(const EdgeList& edges, int rowStart)
    : list_(&edges), width_(edges.width_), row_(std::max(rowStart, edges.clip_.y0)) {
    // The edges that reach into the first row, as if the sweep had come down to it.
    const std::vector<Edge>& all = edges.edges_;
    while (next_ < all.size() && all[next_].y0 < row_ + 1) {
        if (all[next_].y1 > row_)
            active_.push_back(&all[next_]);
        ++next_;
    }
}

void CoverageRows::finish() {
    closeRowsBefore(rowEnd_);
    items_.shrink_to_fit();
    rowEnds_.shrink_to_fit();
}

BoxList::BoxList(const std::vector<Box>& boxes, PixelRect clip)
    : clip_(clip), width_(clip.empty() ? 0 : clip.x1 - clip.x0) {
    if (clip.empty())
        return;
    for (const Box& b : boxes) {
        const Box c{std::max(b.x0, double(clip.x0)), std::max(b.y0, double(clip.y0)),
                    std::min(b.x1, double(clip.x1)), std::min(b.y1, double(clip.y1))};
        if (c.x1 > c.x0 && c.y1 > c.y0)
            boxes_.push_back(c);
    }
    std::sort(boxes_.begin(), boxes_.end(), [](const Box& l, const Box& r) { return l.y0 < r.y0; });
}

RectUnionSweep::RectUnionSweep(const BoxList& boxes, int rowStart)
    : list_(&boxes), row_(std::max(rowStart, boxes.clip_.y0)) {
    const std::vector<Box>& all = boxes.boxes_;
    while (next_ < all.size() && all[next_].y0 < row_) {
        if (all[next_].y1 > row_)
            active_.push_back(&all[next_]);
        ++next_;
    }
    coverage_.assign(static_cast<size_t>(boxes.width_) + 1, 0);
}

// Adds up, in coverage_, the share of each pixel of the row inside the union.
void RectUnionSweep::accumulateRow(int row) {
    std::erase_if(active_, [row](const Box* b) { return b->y1 <= row; });
    const std::vector<Box>& boxes = list_->boxes_;
    while (next_ < boxes.size() && boxes[next_].y0 < row + 1)
        active_.push_back(&boxes[next_++]);
    // The row splits into slabs at the rectangles' tops and bottoms inside it; in
    // each slab the same rectangles cover it from top to bottom.
    cuts_.assign({double(row), row + 1.0});
    for (const Box* b : active_) {
        if (b->y0 > row && b->y0 < row + 1)
            cuts_.push_back(b->y0);
        if (b->y1 > row && b->y1 < row + 1)
            cuts_.push_back(b->y1);
    }
    std::sort(cuts_.begin(), cuts_.end());
    const double left = list_->clip_.x0;
    minX_ = list_->width_;
    maxX_ = -1;
    auto share = [](double v) { return static_cast<std::int32_t>(v * kCoverOne + 0.5); };
    for (size_t k = 0; k + 1 < cuts_.size(); ++k) {
        const double s0 = cuts_[k], s1 = cuts_[k + 1];
        if (!(s1 > s0))
            continue;
        spans_.clear();
        for (const Box* b : active_)
            if (b->y0 <= s0 && b->y1 >= s1)
                spans_.push_back({b->x0 - left, b->x1 - left});
        std::sort(spans_.begin(), spans_.end());
        const double h = s1 - s0;
        const std::int32_t whole = share(h);
        // Merge overlapping spans, then add each merged span's share of every pixel.
        for (size_t i = 0; i < spans_.size();) {
            const double a = spans_[i].first;
            double e = spans_[i].second;
            for (++i; i < spans_.size() && spans_[i].first <= e; ++i)
                e = std::max(e, spans_[i].second);
            const int first = static_cast<int>(a);
            int last = static_cast<int>(e);
            if (last == e)
                --last;
            minX_ = std::min(minX_, first);
            maxX_ = std::max(maxX_, last);
            if (first == last) {
                coverage_[static_cast<size_t>(first)] += share(h * (e - a));
                continue;
            }
            coverage_[static_cast<size_t>(first)] += share(h * (first + 1 - a));
            for (int x = first + 1; x < last; ++x)
                coverage_[static_cast<size_t>(x)] += whole;
            coverage_[static_cast<size_t>(last)] += share(h * (e - last));
        }
    }
}

} // namespace kelvaro::raster
