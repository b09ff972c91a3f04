#pragma once

// The subpaths of a Path, in the order drawing meets them. Every backend that turns
// a Path into something of its own walks it through walkPath, so the rules of what
// a path means live here only:
// - a Move ends the open subpath, as an open one, and starts another;
// - a Line with no subpath open starts one where the last subpath started (after a
//   Close, drawing goes on from the closed subpath's first point), or at its own
//   point when the path has had no start yet;
// - a Close closes the open subpath, and does nothing when none is open;
// - a rectangle and an oval are closed subpaths of their own: they end the open
//   subpath, and a Line after them starts at the rectangle's origin or at the
//   oval's point on the right, level with its centre;
// - the path's end ends the open subpath, open.

#include "platform/graphics/path.h"

namespace kelvaro::raster {

// The visitor receives, in the path's own points:
//   begin(Point)            a subpath starts here
//   line(Point)             a straight segment to here, inside a begun subpath
//   end(bool closed)        the begun subpath is over
//   rect(const Rect&)       a closed rectangle: origin, +x, +x+y, +y
//   oval(const Rect&)       a closed oval inscribed in the rectangle
template <class Visitor> void walkPath(const Path& path, Visitor& visitor) {
    bool open = false;
    bool haveStart = false;
    Point start;
    auto endOpen = [&] {
        if (open)
            visitor.end(false);
        open = false;
    };
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move:
            endOpen();
            visitor.begin(e.point);
            start = e.point;
            haveStart = open = true;
            break;
        case Path::Op::Line:
            if (!open) {
                start = haveStart ? start : e.point;
                haveStart = open = true;
                visitor.begin(start);
            }
            visitor.line(e.point);
            break;
        case Path::Op::Close:
            if (open)
                visitor.end(true);
            open = false;
            break;
        case Path::Op::Rect:
            endOpen();
            visitor.rect(e.rect);
            start = e.rect.origin();
            haveStart = true;
            break;
        case Path::Op::Oval:
            endOpen();
            visitor.oval(e.rect);
            start = {e.rect.maxX(), e.rect.midY()};
            haveStart = true;
            break;
        }
    }
    endOpen();
}

} // namespace kelvaro::raster
