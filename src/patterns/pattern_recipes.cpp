// The recipes' dispatch by pattern type, and what the view needs to know of them.

#include "patterns/pattern_recipes.h"

namespace kelvaro {

namespace patterns {

// The square is 200 by 200 and centred vertically, with its y at height / 2 - 100. For bounds 1920
// by 1080 and x = 300 it is {300, 440, 200, 200}. PatternView::animationTick uses the same
// rectangle to invalidate only the area that moves.
Rect motionBlurSquare(const Rect& bounds, double x) {
    return {x, bounds.height / 2 - 100, 200, 200};
}

// This is answered per type without drawing anything, and PatternView::isOpaque returns it. A new
// enumerator has to be added both here and in drawPattern; otherwise it falls through to the final
// false here and draws nothing there.
bool coversEveryPoint(PatternType type, const Color& solidColor) {
    switch (type) {
    case PatternType::solid:
        // Solid's answer depends only on the colour's own alpha.
        return solidColor.alpha >= 1;
    case PatternType::grid:
    case PatternType::grayscale:
    case PatternType::vfx:
    case PatternType::colorGradient:
    case PatternType::pluge:
    case PatternType::safeArea:
    case PatternType::circleHatch:
    case PatternType::focusStar:
    case PatternType::motionBlur:
    case PatternType::pixelGrid:
    case PatternType::isoResolution:
        return true;
    case PatternType::smpte:
    case PatternType::smpte70:
    case PatternType::checkerboard:
    case PatternType::linePairs:
        return false;
    }
    // This is reached only for a value that matches none of the listed enumerators.
    return false;
}

// Each enumerator maps to exactly one recipe, and that recipe receives the state unchanged. A
// value outside the enumerators falls out of the switch and draws nothing.
void drawPattern(PatternType type, Graphics& graphics, const PatternState& state) {
    switch (type) {
    case PatternType::solid:
        return drawSolid(graphics, state);
    case PatternType::smpte:
        return drawSmpte(graphics, state);
    case PatternType::smpte70:
        return drawSmpte70(graphics, state);
    case PatternType::grid:
        return drawGrid(graphics, state);
    case PatternType::grayscale:
        return drawGrayscale(graphics, state);
    case PatternType::vfx:
        return drawVfx(graphics, state);
    case PatternType::colorGradient:
        return drawColorGradient(graphics, state);
    case PatternType::checkerboard:
        return drawCheckerboard(graphics, state);
    case PatternType::pluge:
        return drawPluge(graphics, state);
    case PatternType::safeArea:
        return drawSafeArea(graphics, state);
    case PatternType::circleHatch:
        return drawCircleHatch(graphics, state);
    case PatternType::focusStar:
        return drawFocusStar(graphics, state);
    case PatternType::motionBlur:
        return drawMotionBlur(graphics, state);
    case PatternType::pixelGrid:
        return drawPixelGrid(graphics, state);
    case PatternType::linePairs:
        return drawLinePairs(graphics, state);
    case PatternType::isoResolution:
        return drawIsoResolution(graphics, state);
    }
}

} // namespace patterns

} // namespace kelvaro
