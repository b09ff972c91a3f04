#pragma once

// Desktop backend: rendering a view tree into an image, for the test-card tool,
// the pixel tests and the benchmarks.
// Implements: a view, then its visible subviews (recursively, in order, each at
// its frame and clipped to it), drawn through QtGraphics (each view's drawing as
// one batch, painted band by band) onto an 8-bit RGB image that starts black, as
// the pattern window does; the same drawing onto any painter.
// Does not implement: view alpha, layers or corner radii (the pattern views use
// none), or any widget peers.

#include "platform/ui/view.h"

#include <QImage>

namespace kelvaro::desktop {

// A w x h image (QImage::Format_RGB32) with view drawn over black, its bounds'
// bottom-left corner at the image's bottom-left. A null image when w x h cannot be
// allocated.
QImage renderView(View& view, int w, int h);

// Draws view and its visible subviews into painter, whose device is height points high.
void drawViewTree(View& view, QPainter& painter, double height);

} // namespace kelvaro::desktop
