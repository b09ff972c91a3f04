/*
 * Ties the window server to this object's lifetime and packs its parts into a Platform.
 */
#include "platform/headless/platform.h"

namespace kelvaro::headless {

HeadlessPlatform::HeadlessPlatform() {
    WindowServer::install(&application);
}

HeadlessPlatform::~HeadlessPlatform() {
    // Removes the window server only if it is still this one, so one installed later stays in
    // place.
    if (WindowServer::current() == &application)
        WindowServer::install(nullptr);
}

Platform HeadlessPlatform::platform(Preferences& store) {
    return Platform{runLoop, store,     display,    pointer,   screens,        keyTap,
                    hid,     workspace, loginItems, processes, standardOutput, application};
}

} // namespace kelvaro::headless
