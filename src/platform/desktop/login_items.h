#pragma once

// Starting the application at login through an XDG autostart entry.
// Implements: LoginItems with $XDG_CONFIG_HOME/autostart/kelvaro.desktop (default
// ~/.config/autostart) pointing at the running binary (the entry's text is app/autostart_entry.h).
// Does not implement: scripts (compileScript answers false), querying whether
// the desktop session honours the entry.

#include "platform/login_items.h"

#include <filesystem>

namespace kelvaro::desktop {

class DesktopLoginItems : public LoginItems {
public:
    // Empty paths: the autostart folder of the user's configuration and the
    // running binary (/proc/self/exe), both looked up on each call.
    explicit DesktopLoginItems(std::filesystem::path autostartFolder = {},
                               std::filesystem::path executable = {});

    // Registration as a login service is what this platform has, so the logic
    // takes that path: the answer is 13.0.0.
    PlatformVersion operatingSystemVersion() const override { return {13, 0, 0}; }
    std::optional<std::string> registerMainApp() override;
    std::optional<std::string> unregisterMainApp() override;
    bool compileScript(const std::string&) override { return false; }
    void executeScript() override {}

    std::filesystem::path entryPath() const;

private:
    std::filesystem::path autostartFolder_;
    std::filesystem::path executable_;
};

} // namespace kelvaro::desktop
