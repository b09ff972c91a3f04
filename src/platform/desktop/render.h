#pragma once

// Desktop backend: rendering a view tree into a QImage, for the test-card tool,
// the pixel tests and the benchmarks, and onto any QPainter.
// Implements: renderView, a thin wrapper that lets the Qt-free raster
// (raster/view_drawing.h) draw straight into a QImage's pixels; drawViewTree, the
// same tree drawn through QtGraphics onto a painter (each view at its frame,
// clipped to it and to its superview, its drawing as one batch).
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
