#include "platform/ui/window.h"

namespace kelvaro {

namespace {
WindowServer* installedServer = nullptr;
}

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

void Window::center() {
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
    if (WindowServer* server = WindowServer::current())
        server->windowOrderedIn(shared_from_this(), canBecomeKeyWindow());
}

void Window::orderFront() {
    visible_ = true;
    if (WindowServer* server = WindowServer::current())
        server->windowOrderedIn(shared_from_this(), false);
}

void Window::orderOut() {
    visible_ = false;
    if (WindowServer* server = WindowServer::current())
        server->windowOrderedOut(*this);
}

void Window::addChildWindowAbove(const std::shared_ptr<Window>& child) {
    child->parent_ = this;
    children_.push_back(child);
    changed();
}

void Window::performClose() {
    orderOut();
    if (WindowServer* server = WindowServer::current())
        server->windowClosed(*this);
}

} // namespace kelvaro
