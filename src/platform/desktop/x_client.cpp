// The desktop services' own Xlib connections.
// Implements: XClient. Does not implement: reconnection, threads.

#include "platform/desktop/x_client.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>

#include <map>
#include <mutex>

namespace kelvaro::desktop {

namespace {

// Xlib has one error handler per process; the errors of our connections are
// recorded, everyone else's go to whatever handler was there before.
std::mutex errorsLock;
std::map<::Display*, int>& firstErrors() {
    static std::map<::Display*, int> errors;
    return errors;
}
XErrorHandler previousHandler = nullptr;

int recordError(::Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(errorsLock);
        auto found = firstErrors().find(display);
        if (found != firstErrors().end()) {
            if (found->second == 0)
                found->second = event->error_code;
            return 0;
        }
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = XSetErrorHandler(recordError); });
}

} // namespace

XClient::XClient() : alive_(std::make_shared<bool>(true)) {
    installErrorHandler();
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    {
        std::lock_guard lock(errorsLock);
        firstErrors()[display_] = 0;
    }
    if (QCoreApplication::instance()) {
        notifier_ =
            std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                         [this] { dispatchPending(); });
    }
}

XClient::~XClient() {
    alive_.reset();
    notifier_.reset();
    if (!display_)
        return;
    XCloseDisplay(display_);
    std::lock_guard lock(errorsLock);
    firstErrors().erase(display_);
}

void XClient::setEventHandler(std::function<void(_XEvent&)> handler) {
    handler_ = std::move(handler);
}

void XClient::setBatchEndHandler(std::function<void()> handler) {
    batchEnd_ = std::move(handler);
}

void XClient::dispatchPending() {
    if (!display_ || dispatching_)
        return;
    dispatching_ = true;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (handler_)
            handler_(event);
    }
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
    if (!display_)
        return BadImplementation;
    XSync(display_, False);
    {
        std::lock_guard lock(errorsLock);
        firstErrors()[display_] = 0;
    }
    requests();
    XSync(display_, False);
    std::lock_guard lock(errorsLock);
    return std::exchange(firstErrors()[display_], 0);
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
