#pragma once

// The sixteen test-card recipes (reference and tone, geometry and alignment, display
// tests), as free functions of what they read of their view. Each draws over the full
// bounds (only solid uses the dirty rectangle), builds its colours, paths and images
// afresh, and draws only through the graphics seam.

#include "patterns/pattern_type.h"
#include "platform/graphics/graphics.h"

namespace kelvaro::patterns {

// What a recipe reads of its PatternView.
struct PatternState {
    Rect bounds;
    Rect dirty;
    double brightnessMult = 1.0;
    Color solidColor = Color::blackColor();
    double motionBlurX = 0.0;
};

// Runs the recipe of type.
void drawPattern(PatternType type, Graphics& graphics, const PatternState& state);

// Whether the recipe of type covers every point it is asked to draw with opaque
// colour at any size and scale: it starts by filling the whole bounds (solid:
// the dirty rectangle) or covers them with one gradient or tile. Bars, halves and
// squares placed side by side at fractions of the width are not opaque: their
// shared edges are blended over what lies below.
bool coversEveryPoint(PatternType type, const Color& solidColor);

// The part of a view of the given bounds that the motion test's square covers
// with its left edge at x.
Rect motionBlurSquare(const Rect& bounds, double x);

// Reference and tone patterns.
void drawSolid(Graphics& graphics, const PatternState& state);
void drawSmpte(Graphics& graphics, const PatternState& state);
void drawSmpte70(Graphics& graphics, const PatternState& state);
void drawPluge(Graphics& graphics, const PatternState& state);
void drawGrayscale(Graphics& graphics, const PatternState& state);
void drawColorGradient(Graphics& graphics, const PatternState& state);

// Geometry and alignment patterns.
void drawGrid(Graphics& graphics, const PatternState& state);
void drawSafeArea(Graphics& graphics, const PatternState& state);
void drawCircleHatch(Graphics& graphics, const PatternState& state);
void drawFocusStar(Graphics& graphics, const PatternState& state);
void drawVfx(Graphics& graphics, const PatternState& state);
void drawCheckerboard(Graphics& graphics, const PatternState& state);

// Display test patterns.
void drawMotionBlur(Graphics& graphics, const PatternState& state);
void drawPixelGrid(Graphics& graphics, const PatternState& state);
void drawLinePairs(Graphics& graphics, const PatternState& state);
void drawIsoResolution(Graphics& graphics, const PatternState& state);

} // namespace kelvaro::patterns
