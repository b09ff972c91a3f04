#include "patterns/pattern_view.h"

#include "patterns/pattern_recipes.h"

#include <algorithm>
#include <cmath>

namespace kelvaro {

PatternView::PatternView(Rect frame, RunLoop& runLoop) : View(frame), runLoop_(runLoop) {}

// The timer is not stopped here: as on the platform, a released view's timer keeps
// firing until the next assignment would have stopped it, and its ticks do nothing.
PatternView::~PatternView() = default;

void PatternView::setPatternType(PatternType type) {
    patternType_ = type;
    setupTimers();
    setNeedsDisplay(true);
}

void PatternView::setupTimers() {
    if (animTimer_)
        animTimer_->invalidate();
    animTimer_.reset();
    if (patternType_ != PatternType::motionBlur)
        return;
    motionBlurX_ = 0;
    std::weak_ptr<View> weakSelf = weak_from_this();
    animTimer_ = runLoop_.scheduledTimer(kAnimationInterval, true, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock())
            static_cast<PatternView&>(*self).animationTick();
    });
}

void PatternView::animationTick() {
    const double width = bounds().width;
    const Rect before = patterns::motionBlurSquare(bounds(), motionBlurX_);
    motionBlurX_ += motionBlurDir_;
    if (motionBlurX_ + 200 > width) {
        motionBlurX_ = width - 200;
        motionBlurDir_ = -std::abs(motionBlurDir_);
    } else if (motionBlurX_ < 0) {
        motionBlurX_ = 0;
        motionBlurDir_ = std::abs(motionBlurDir_);
    }
    // Only the square moves: its old and new places, which overlap, are all that
    // changes on screen.
    const Rect after = patterns::motionBlurSquare(bounds(), motionBlurX_);
    const double left = std::min(before.minX(), after.minX());
    setNeedsDisplayInRect(
        {left, after.y, std::max(before.maxX(), after.maxX()) - left, after.height});
}

bool PatternView::isOpaque() const {
    return patterns::coversEveryPoint(patternType_, solidColor_);
}

void PatternView::draw(Graphics& graphics, const Rect& dirty) {
    View::draw(graphics, dirty);
    patterns::drawPattern(patternType_, graphics,
                          {bounds(), dirty, brightnessMult_, solidColor_, motionBlurX_});
}

namespace patterns {

Rect motionBlurSquare(const Rect& bounds, double x) {
    return {x, bounds.height / 2 - 100, 200, 200};
}

bool coversEveryPoint(PatternType type, const Color& solidColor) {
    switch (type) {
    case PatternType::solid:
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
    return false;
}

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
