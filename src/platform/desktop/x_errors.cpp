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

} // namespace

void installXErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = XSetErrorHandler(recordError); });
}

void trackXErrors(::Display* display) {
    installXErrorHandler();
    std::lock_guard lock(errorsLock);
    firstErrors()[display] = 0;
}

void untrackXErrors(::Display* display) {
    std::lock_guard lock(errorsLock);
    firstErrors().erase(display);
}

int takeXError(::Display* display) {
    std::lock_guard lock(errorsLock);
    auto found = firstErrors().find(display);
    return found == firstErrors().end() ? 0 : std::exchange(found->second, 0);
}

} // namespace kelvaro::desktop
