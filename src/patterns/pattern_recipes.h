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
