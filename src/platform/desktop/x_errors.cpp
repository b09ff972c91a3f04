/*
 * Keeps per-connection state in two maps guarded by errorsLock: firstErrors for connections whose
 * protocol errors are recorded instead of passed on, survivors for connections whose loss only
 * sets a flag. installXErrorHandler puts recordError and connectionBroke in front of the handlers
 * already installed, and both hand any connection missing from their map to those earlier
 * handlers. takeXError reads and clears a connection's slot.
 */
#include "platform/desktop/x_errors.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <utility>

namespace kelvaro::desktop {

namespace {

std::mutex errorsLock;
std::map<::Display*, int>& firstErrors() {
    static std::map<::Display*, int> errors;
    return errors;
}
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;
std::map<::Display*, bool*>& survivors() {
    static std::map<::Display*, bool*> displays;
    return displays;
}

// Xlib's own handler ends the process; a connection that may be cut from
// outside only notes it, and its exit handler lets the process go on.
int connectionBroke(::Display* display) {
    {
        std::lock_guard lock(errorsLock);
        if (survivors().count(display))
            return 0;
    }
    return previousIOHandler ? previousIOHandler(display) : 0;
}

void noteLoss(::Display*, void* lost) {
    *static_cast<bool*>(lost) = true;
}

int recordError(::Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(errorsLock);
        auto found = firstErrors().find(display);
        if (found != firstErrors().end()) {
            // Only the first error since the last take is kept: BadWindow followed by BadMatch
            // leaves BadWindow.
            if (found->second == 0)
                found->second = event->error_code;
            return 0;
        }
    }
    // The lock is released before the earlier handler runs, so that handler may call back in here.
    return previousHandler ? previousHandler(display, event) : 0;
}

} // namespace

void installXErrorHandler() {
    static std::once_flag once;
    // A second installation would record recordError itself as the previous handler, and an
    // untracked connection's error would then recurse without end.
    std::call_once(once, [] {
        previousHandler = XSetErrorHandler(recordError);
        previousIOHandler = XSetIOErrorHandler(connectionBroke);
    });
}

void trackXErrors(::Display* display) {
    installXErrorHandler();
    std::lock_guard lock(errorsLock);
    // Tracking again resets any error already recorded to 0.
    firstErrors()[display] = 0;
}

void untrackXErrors(::Display* display) {
    std::lock_guard lock(errorsLock);
    firstErrors().erase(display);
    survivors().erase(display);
}

void surviveConnectionLoss(::Display* display, bool* lost) {
    installXErrorHandler();
    {
        std::lock_guard lock(errorsLock);
        survivors()[display] = lost;
    }
    // lost is written from Xlib's exit handler, so it must stay valid until untrackXErrors.
    XSetIOErrorExitHandler(display, noteLoss, lost);
}

int takeXError(::Display* display) {
    std::lock_guard lock(errorsLock);
    auto found = firstErrors().find(display);
    // Reading and zeroing happen in one step under the lock; an untracked connection always
    // reports 0.
    return found == firstErrors().end() ? 0 : std::exchange(found->second, 0);
}

} // namespace kelvaro::desktop
