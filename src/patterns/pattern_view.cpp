#include "patterns/pattern_view.h"

namespace kelvaro {

PatternView::PatternView(Rect frame, RunLoop& runLoop) : View(frame), runLoop_(runLoop) {}
PatternView::~PatternView() = default;
void PatternView::setPatternType(PatternType type) {
    patternType_ = type;
    setupTimers();
    setNeedsDisplay(true);
}
void PatternView::setupTimers() {}
void PatternView::draw(Graphics&, const Rect&) {}

} // namespace kelvaro
