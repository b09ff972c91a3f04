// The pointer on X11 (XInput2 raw motion, XFixes, XWarpPointer).
// Implements: X11Pointer. Does not implement: pointer barriers, per-device
// pointers of multi-pointer setups (all master pointers count as one).

#include "platform/desktop/pointer.h"

#include "platform/desktop/screens.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace kelvaro::desktop {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// X coordinates are 16-bit.
int coordinate(double value) {
    return static_cast<int>(std::lround(std::fmin(std::fmax(value, -32768.0), 32767.0)));
}

} // namespace

X11Pointer::X11Pointer(Clock clock, ErrorSink errors)
    : clock_(clock ? std::move(clock) : Clock(steadySeconds)) {
    lastMotion_ = clock_();
    ::Display* dpy = x_.display();
    if (!dpy) {
        sayError(errors, "kelvaro: cannot open the X display; the pointer will not be hidden");
        return;
    }
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    int fixesEvent = 0;
    int fixesError = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &xiOpcode_, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success ||
        !XFixesQueryExtension(dpy, &fixesEvent, &fixesError)) {
        sayError(errors,
                 "kelvaro: the X server lacks XInput 2 or XFixes; the pointer will not be hidden");
        return;
    }
    int fixesMajor = 0;
    int fixesMinor = 0;
    XFixesQueryVersion(dpy, &fixesMajor, &fixesMinor);
    if (fixesMajor < 4) {
        sayError(errors, "kelvaro: the X server's XFixes is older than 4.0; the pointer will not "
                         "be hidden");
        return;
    }
    available_ = true;

    const Window root = DefaultRootWindow(dpy);
    unsigned char motionBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(motionBits, XI_RawMotion);
    unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchyBits, XI_HierarchyChanged);
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof motionBits, motionBits},
                            {XIAllDevices, sizeof hierarchyBits, hierarchyBits}};
    XISelectEvents(dpy, root, masks, 2);
    x_.setEventHandler([this](XEvent& e) { handleEvent(e); });
    x_.setBatchEndHandler([this] { settleMovement(); });
    queryPosition(lastX_, lastY_);
}

X11Pointer::~X11Pointer() {
    if (hidden_)
        show();
}

void X11Pointer::queryPosition(int& x, int& y) const {
    ::Display* dpy = x_.display();
    Window root = 0;
    Window child = 0;
    int winX = 0;
    int winY = 0;
    unsigned int buttons = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &x, &y, &winX, &winY, &buttons);
}

bool X11Pointer::isRelative(int device) {
    auto found = relativeDevices_.find(device);
    if (found != relativeDevices_.end())
        return found->second;
    bool relative = false;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(x_.display(), device, &count)) {
        // The XTest pointer calls itself relative, yet its motion events carry where
        // the pointer was sent (xdotool, remote desktops); it is compared by position.
        const bool synthetic = info->name && std::strstr(info->name, "XTEST") != nullptr;
        for (int c = 0; c < info->num_classes && !synthetic; ++c) {
            if (info->classes[c]->type != XIValuatorClass)
                continue;
            const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(info->classes[c]);
            if (valuator->number == 0)
                relative = valuator->mode == XIModeRelative;
        }
        XIFreeDeviceInfo(info);
    }
    relativeDevices_[device] = relative;
    return relative;
}

void X11Pointer::handleEvent(XEvent& event) {
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_)
        return;
    ::Display* dpy = x_.display();
    if (!XGetEventData(dpy, &event.xcookie))
        return;
    if (event.xcookie.evtype == XI_HierarchyChanged) {
        relativeDevices_.clear();
    } else if (event.xcookie.evtype == XI_RawMotion) {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        // Valuators 0 and 1 are the pointer's x and y; the others (scroll wheels,
        // pressure) are not movement. Values come packed in the order of the mask.
        double dx = 0;
        double dy = 0;
        bool hasAxis = false;
        int index = 0;
        for (int v = 0; v < raw->valuators.mask_len * 8 && v <= 1; ++v) {
            if (!XIMaskIsSet(raw->valuators.mask, v))
                continue;
            hasAxis = true;
            (v == 0 ? dx : dy) = raw->raw_values[index++];
        }
        if (hasAxis) {
            // A relative device moving against a screen edge still moves; an absolute
            // one (XTest, tablets) may report the position it already had.
            if (isRelative(raw->sourceid) && (dx != 0 || dy != 0)) {
                moved();
                positionStale_ = true;
            } else {
                positionCheckPending_ = true;
            }
        }
    }
    XFreeEventData(dpy, &event.xcookie);
}

// Once per run of events, so a mouse reporting a thousand times a second costs
// one position query per run rather than one per event.
void X11Pointer::settleMovement() {
    if (!positionCheckPending_ && !positionStale_)
        return;
    int x = 0;
    int y = 0;
    queryPosition(x, y);
    const bool changed = x != lastX_ || y != lastY_;
    lastX_ = x;
    lastY_ = y;
    positionStale_ = false;
    if (positionCheckPending_ && changed)
        moved();
    positionCheckPending_ = false;
}

void X11Pointer::moved() {
    positionCheckPending_ = false;
    lastMotion_ = clock_();
    if (hidden_)
        show();
}

void X11Pointer::update() {
    if (available_)
        x_.sync();
}

double X11Pointer::secondsSinceLastEventType(int, int) const {
    // The raw motion events keep the time of the last movement as they arrive
    // (the event loop reads them as soon as the connection has data); only those
    // Xlib has already read are handed on here, so an idle check makes no system
    // call. Asking the server would cost a round trip on every idle check, ten
    // times a second, for a movement at most that old.
    if (available_)
        const_cast<XClient&>(x_).dispatchQueued();
    return std::max(0.0, clock_() - lastMotion_);
}

void X11Pointer::setHiddenUntilMouseMoves(bool hide) {
    if (!available_)
        return;
    if (!hide) {
        if (hidden_)
            show();
        return;
    }
    // The server counts hides per client; one outstanding hide is enough.
    if (hidden_)
        return;
    // Movements so far must not show it again at once.
    update();
    ::Display* dpy = x_.display();
    XFixesHideCursor(dpy, DefaultRootWindow(dpy));
    XFlush(dpy);
    hidden_ = true;
}

void X11Pointer::showCursor(DisplayID) {
    if (hidden_)
        show();
}

void X11Pointer::show() {
    ::Display* dpy = x_.display();
    XFixesShowCursor(dpy, DefaultRootWindow(dpy));
    XFlush(dpy);
    hidden_ = false;
}

void X11Pointer::warpMouseCursorPosition(Point point) {
    if (!available_ || std::isnan(point.x) || std::isnan(point.y))
        return;
    update();
    const Point root = toRootPixels(point);
    ::Display* dpy = x_.display();
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, coordinate(root.x),
                 coordinate(root.y));
    // The warp is not a movement by the user; where it landed (clamped to the
    // screen) is the new place to compare with.
    queryPosition(lastX_, lastY_);
}

} // namespace kelvaro::desktop
