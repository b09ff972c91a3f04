#pragma once

// One Xlib connection of the desktop services, with its events read on the main
// thread's event loop.
// Implements: opening $DISPLAY, reading events when the socket has data (a
// QSocketNotifier when a Qt application exists), errors captured per request
// instead of ending the process. Does not implement: reconnecting after the
// server goes away (Xlib ends the process then, as it does for the widgets).

#include <functional>
#include <memory>

struct _XDisplay;
union _XEvent;

class QSocketNotifier;

namespace kelvaro::desktop {

class XClient {
public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Null when no X server could be reached.
    _XDisplay* display() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

    // Called for every event read from the connection, on the main thread.
    void setEventHandler(std::function<void(_XEvent&)> handler);

    // Called once after each run of events handed to the handler.
    void setBatchEndHandler(std::function<void()> handler);

    // Hands every event already received to the handler, without waiting.
    void dispatchPending();
    // Hands on the events Xlib has already read, without reading the connection.
    void dispatchQueued();
    // A round trip: everything the server did before it is received and handled.
    void sync();

    // Runs requests and waits for their outcome: the first X error code they
    // caused, or 0.
    int checked(const std::function<void()>& requests);

    // Events Xlib read while waiting for a reply sit in its queue without waking
    // the socket; this hands them to the handler from the event loop.
    void dispatchQueuedLater();

private:
    _XDisplay* display_ = nullptr;
    std::function<void(_XEvent&)> handler_;
    std::function<void()> batchEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<bool> alive_;
    bool dispatching_ = false;
};

} // namespace kelvaro::desktop
