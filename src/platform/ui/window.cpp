/*
 * Implements the window model and a process-wide pointer to the installed window server. Window
 * setters record state and call changed, which tells the window's own peer. Ordering in, ordering
 * out and closing go to the installed server when there is one; otherwise they only update the
 * window's own flags. Resizing a window also resizes its content view, and the descendants that
 * filled or were centred in their parent.
 */
#include "platform/ui/window.h"

#include <cmath>

namespace kelvaro {

namespace {
WindowServer* installedServer = nullptr;

bool centredIn(const Rect& frame, const Rect& bounds) {
    // Half a point either way still counts as centred, so small rounding in frames does not break
    // the match.
    return std::abs(frame.midX() - bounds.midX()) < 0.5 &&
           std::abs(frame.midY() - bounds.midY()) < 0.5;
}

void resizeWithSubviews(View& view, Rect frame) {
    const Rect old = view.bounds();
    view.setFrame(frame);
    const Rect bounds = view.bounds();
    for (const auto& child : view.subviews()) {
        const Rect f = child->frame();
        // A child that exactly filled its parent keeps filling it, recursively. A centred child
        // keeps its size and stays centred, and any other child stays where it was. For example,
        // when the parent grows from 100x100 to 200x100, a 20x20 child at (40,40) moves to
        // (90,40).
        if (f == old)
            resizeWithSubviews(*child, bounds);
        else if (centredIn(f, old))
            child->setFrame(
                {bounds.midX() - f.width / 2, bounds.midY() - f.height / 2, f.width, f.height});
    }
}
} // namespace

WindowServer* WindowServer::current() {
    return installedServer;
}
void WindowServer::install(WindowServer* server) {
    installedServer = server;
}

Window::Window(Rect contentRect, unsigned styleMask, bool isPanel)
    : styleMask_(styleMask), isPanel_(isPanel), frame_(contentRect) {}

void Window::changed() {
    if (peer_)
        peer_->windowChanged();
}

void Window::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void Window::setFrameOrigin(Point origin) {
    frame_.x = origin.x;
    frame_.y = origin.y;
    changed();
}

void Window::setFrame(Rect frame) {
    frame_ = frame;
    if (contentView_)
        resizeWithSubviews(*contentView_, {0, 0, frame.width, frame.height});
    changed();
}

void Window::center() {
    // Centring is only flagged for the peer; the frame itself does not move here.
    centerRequested_ = true;
    changed();
}

void Window::setLevel(int level) {
    level_ = level;
    changed();
}

void Window::setContentView(const std::shared_ptr<View>& view) {
    if (contentView_)
        contentView_->setHostWindow(nullptr);
    contentView_ = view;
    if (view) {
        view->setHostWindow(this);
        // The new content view is sized to fill the window, without the descendant resizing that
        // setFrame does.
        view->setFrame({0, 0, frame_.width, frame_.height});
    }
    changed();
}

void Window::setBackgroundColor(Color color) {
    backgroundColor_ = std::move(color);
    changed();
}

bool Window::isKeyWindow() const {
    WindowServer* server = WindowServer::current();
    return server && server->keyWindow() == this;
}

void Window::makeKeyAndOrderFront() {
    visible_ = true;
    miniaturized_ = false;
    restoreIconifiedParent();
    if (WindowServer* server = WindowServer::current())
        server->windowOrderedIn(shared_from_this(), canBecomeKeyWindow());
}

void Window::orderFront() {
    visible_ = true;
    miniaturized_ = false;
    restoreIconifiedParent();
    if (WindowServer* server = WindowServer::current())
        server->windowOrderedIn(shared_from_this(), false);
}

// A child shows with its parent: iconified together, they come back together.
void Window::restoreIconifiedParent() {
    if (parent_ && parent_->miniaturized_)
        parent_->orderFront();
}

void Window::orderOut() {
    visible_ = false;
    miniaturized_ = false;
    if (WindowServer* server = WindowServer::current())
        server->windowOrderedOut(*this);
}

void Window::addChildWindowAbove(const std::shared_ptr<Window>& child) {
    child->parent_ = this;
    children_.push_back(child);
    changed();
}

void Window::performClose() {
    // The window is ordered out before the server hears of the close, so it is already hidden when
    // the server handles it.
    orderOut();
    if (WindowServer* server = WindowServer::current())
        server->windowClosed(*this);
}

} // namespace kelvaro
