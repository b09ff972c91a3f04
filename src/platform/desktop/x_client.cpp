// The desktop services' own Xlib connections.
// Implements: XClient. Does not implement: reconnection, threads.

#include "platform/desktop/x_client.h"

#include "platform/desktop/x_errors.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>

namespace kelvaro::desktop {

namespace {} // namespace

// alive_ is shared only so that deferred calls can hold a weak copy and tell whether this client
// still exists. Without a Qt application no notifier is made, and events are handled only through
// explicit dispatch or sync calls.
XClient::XClient() : alive_(std::make_shared<bool>(true)) {
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    trackXErrors(display_);
    if (QCoreApplication::instance()) {
        notifier_ =
            std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                         [this] { dispatchPending(); });
    }
}

XClient::~XClient() {
    // Resetting alive_ first makes any pending dispatchQueuedLater call do nothing; the notifier
    // goes before the display is closed so it never watches a closed socket.
    alive_.reset();
    notifier_.reset();
    if (!display_)
        return;
    untrackXErrors(display_);
    XCloseDisplay(display_);
}

void XClient::setEventHandler(std::function<void(_XEvent&)> handler) {
    handler_ = std::move(handler);
}

void XClient::setBatchEndHandler(std::function<void()> handler) {
    batchEnd_ = std::move(handler);
}

void XClient::dispatchQueued() {
    // QueuedAlready counts only events Xlib has already buffered; it neither reads the socket nor
    // flushes requests.
    if (display_ && XEventsQueued(display_, QueuedAlready) > 0)
        dispatchPending();
}

void XClient::dispatchPending() {
    // A handler that calls sync or dispatchPending does not start a nested loop; the outer while
    // loop picks up whatever it caused.
    if (!display_ || dispatching_)
        return;
    dispatching_ = true;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (handler_)
            handler_(event);
    }
    // Runs even when no event was read in this pass.
    if (batchEnd_)
        batchEnd_();
    dispatching_ = false;
}

void XClient::sync() {
    if (!display_)
        return;
    XSync(display_, False);
    dispatchPending();
}

int XClient::checked(const std::function<void()>& requests) {
    // BadImplementation stands for "no connection" so callers see a nonzero code.
    if (!display_)
        return BadImplementation;
    // The first sync and take clear errors of earlier requests, so only those made by requests are
    // returned; the second sync waits until the server has answered all of them.
    XSync(display_, False);
    takeXError(display_);
    requests();
    XSync(display_, False);
    return takeXError(display_);
}

void XClient::dispatchQueuedLater() {
    if (!display_ || !QCoreApplication::instance() || XEventsQueued(display_, QueuedAlready) == 0)
        return;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (!alive.expired())
            dispatchPending();
    });
}

} // namespace kelvaro::desktop
