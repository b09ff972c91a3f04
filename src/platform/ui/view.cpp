/*
 * Implements view mutation and the hierarchy. Setters notify the peer through changed, and adding
 * a subview links the child to its parent and tells the peer. Redraw requests are counted whether
 * or not a peer is attached.
 */
#include "platform/ui/view.h"

namespace kelvaro {

void View::setFrame(Rect frame) {
    frame_ = frame;
    changed();
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    changed();
}

void View::setAlphaValue(double alpha) {
    alpha_ = alpha;
    changed();
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    changed();
}

void View::addSubview(const std::shared_ptr<View>& child) {
    // The back link is a raw pointer; the parent owns the child through subviews_.
    child->superview_ = this;
    subviews_.push_back(child);
    if (peer_)
        peer_->subviewAdded(child);
}

Window* View::window() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hostWindow_)
            return v->hostWindow_;
    return nullptr;
}

void View::setNeedsDisplay(bool flag) {
    if (!flag)
        return;
    ++displayRequests_;
    if (peer_)
        peer_->needsDisplay();
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    ++displayRequests_;
    if (peer_)
        peer_->needsDisplayInRect(rect);
}

} // namespace kelvaro
