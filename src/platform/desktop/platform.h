#pragma once

// Desktop backend: every service in one object.
// Implements: DesktopPlatform, owning the Qt run loop, the preference file, the
// screens, the application and window server, and the system services, the
// display and the pointer by the methods chosen for the session. The window
// server is installed for the process while it lives. Every service that can
// fail says so in one line on the platform's error sink (standard error unless
// given another). A QApplication must exist before it is constructed.

#include "platform/desktop/application.h"
#include "platform/desktop/run_loop.h"
#include "platform/desktop/screens.h"
#include "platform/desktop/session_reach.h"
#include "platform/desktop/standard_output.h"
#include "platform/error_sink.h"
#include "platform/file_preferences.h"
#include "platform/platform.h"

#include <filesystem>
#include <memory>

namespace kelvaro::desktop {

class GuardianLink;

class DesktopPlatform {
public:
    explicit DesktopPlatform(std::filesystem::path preferencesFile, SessionMethods methods = {},
                             ErrorSink sink = writeErrorLine);
    ~DesktopPlatform();
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    // Before the services, which keep a copy.
    ErrorSink errors;
    QtRunLoop runLoop;
    FilePreferences defaults;
    QtScreens screens;
    QtApplication application{runLoop};
    ConsoleOutput standardOutput;
    // Before the services that change system-wide state, and after them in
    // destruction, so it sees their whole life.
    std::unique_ptr<GuardianLink> guardian;
    std::unique_ptr<Display> display;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<KeyTap> keyTap;
    std::unique_ptr<Hid> hid;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<LoginItems> loginItems;
    std::unique_ptr<ProcessRunner> processes;

    Platform platform();
};

} // namespace kelvaro::desktop
