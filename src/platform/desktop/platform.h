#pragma once

// Desktop backend: every service in one object.
// Implements: DesktopPlatform, owning the Qt run loop, the preference file, the
// screens, the application and window server, and the system services. The
// window server is installed for the process while it lives. A QApplication
// must exist before it is constructed.
// Does not implement: the system services still marked as stand-ins (see
// fallback_services.h); unavailableServices() names them.

#include "platform/desktop/application.h"
#include "platform/desktop/fallback_services.h"
#include "platform/desktop/run_loop.h"
#include "platform/desktop/screens.h"
#include "platform/file_preferences.h"
#include "platform/platform.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelvaro::desktop {

class DesktopPlatform {
public:
    explicit DesktopPlatform(std::filesystem::path preferencesFile);
    ~DesktopPlatform();
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    QtRunLoop runLoop;
    FilePreferences defaults;
    QtScreens screens;
    QtApplication application{runLoop};
    ConsoleOutput standardOutput;
    std::unique_ptr<Display> display;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<KeyTap> keyTap;
    std::unique_ptr<Hid> hid;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<LoginItems> loginItems;
    std::unique_ptr<ProcessRunner> processes;

    Platform platform();

    // What the stand-ins in use cannot do, in the order of the services above.
    std::vector<std::string> unavailableServices() const;
    // One line on standard error naming them; nothing when every service is real.
    void reportUnavailableServices() const;
};

} // namespace kelvaro::desktop
