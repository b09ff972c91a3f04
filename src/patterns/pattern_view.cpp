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

} // namespace kelvaro
