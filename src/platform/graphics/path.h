#pragma once

// A path of subpaths built with move, line, close, rectangle and oval, as the
// drawing code builds them.

#include "platform/geometry.h"

#include <vector>

namespace kelvaro {

class Path {
public:
    enum class Op { Move, Line, Close, Rect, Oval };
    struct Element {
        Op op;
        Point point; // Move, Line
        Rect rect;   // Rect, Oval
        bool operator==(const Element&) const = default;
    };

    void moveTo(Point p) { elements_.push_back({Op::Move, p, {}}); }
    void lineTo(Point p) { elements_.push_back({Op::Line, p, {}}); }
    void close() { elements_.push_back({Op::Close, {}, {}}); }
    void addRect(Rect r) { elements_.push_back({Op::Rect, {}, r}); }
    void addOval(Rect r) { elements_.push_back({Op::Oval, {}, r}); }

    static Path rect(Rect r) {
        Path p;
        p.addRect(r);
        return p;
    }

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }

private:
    std::vector<Element> elements_;
};

} // namespace kelvaro
