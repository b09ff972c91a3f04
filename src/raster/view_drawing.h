#pragma once

// Drawing a view tree into pixels, for kelvaro-card, the pixel tests and the
// benchmarks: a view, then its visible subviews (recursively, in order, each at its
// frame and clipped to it and to its superview), one pixel per point, each view's
// drawing as one batch painted in bands. View alpha, layers and corner radii are
// not drawn (the pattern views use none), nor any control.

#include "platform/ui/view.h"
#include "raster/pixel_graphics.h"

namespace kelvaro::raster {

// Draws view and its visible subviews into the surface, the view's bounds'
// bottom-left corner at the surface's bottom-left.
void drawViewTree(View& view, const Surface& surface,
                  PixelGraphics::Threads threads = PixelGraphics::Threads::AllCores);

// A w x h image of view drawn over opaque black, as the pattern window starts. A
// null image when w x h cannot be allocated.
Image renderView(View& view, int w, int h,
                 PixelGraphics::Threads threads = PixelGraphics::Threads::AllCores);

} // namespace kelvaro::raster
