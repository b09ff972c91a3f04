#pragma once

// Everything the logic needs of the platform, handed to it in one place.

#include "platform/preferences.h"
#include "platform/services.h"

namespace kelvaro {

struct Platform {
    RunLoop& runLoop;
    Preferences& defaults;
    Display& display;
    Pointer& pointer;
    Screens& screens;
    KeyTap& keyTap;
    Hid& hid;
    Workspace& workspace;
    LoginItems& loginItems;
    ProcessRunner& processes;
    StandardOutput& standardOutput;
    Application& application;
};

} // namespace kelvaro
