#include "patterns/crosshair_view.h"

namespace kelvaro {
void CrosshairView::draw(Graphics&, const Rect&) {}
} // namespace kelvaro
