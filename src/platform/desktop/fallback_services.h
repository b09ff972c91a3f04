#pragma once

// Desktop backend: stand-ins for the system services that are not built yet.
// Implements: honest placeholders that keep the application running and say
// what is missing: a display that changes nothing, a pointer that never reports
// idle time (so it is never hidden) but can be warped, a key tap that cannot be
// created, no keyboard devices, no wake notices, a login item that reports a
// failure, and a process runner that really runs programs (QProcess, no shell).
// Does not implement: the gamma ramps, pointer hiding, key interception, wake
// notices, login items and battery line themselves; each comes as its own file
// and replaces its stand-in in DesktopPlatform.

#include "platform/services.h"

#include <string>

namespace kelvaro::desktop {

// Marks a stand-in; missing() names what the user cannot have yet.
class FallbackService {
public:
    virtual ~FallbackService() = default;
    virtual std::string missing() const = 0;
};

class FallbackDisplay : public Display, public FallbackService {
public:
    DisplayID mainDisplayID() const override { return 1; }
    int setDisplayTransferByFormula(DisplayID, float, float, float, float, float, float, float,
                                    float, float) override;
    void restoreColorSyncSettings() override {}
    void registerReconfigurationCallback(DisplayReconfigurationCallback, void*) override {}
    std::string missing() const override { return "display colour correction"; }
};

class FallbackPointer : public Pointer, public FallbackService {
public:
    double secondsSinceLastEventType(int, int) const override { return 0; }
    void setHiddenUntilMouseMoves(bool) override {}
    void showCursor(DisplayID) override {}
    void warpMouseCursorPosition(Point point) override;
    std::string missing() const override { return "pointer hiding"; }
};

class FallbackKeyTap : public KeyTap, public FallbackService {
public:
    bool isProcessTrustedWithOptions(bool) override { return true; }
    std::shared_ptr<EventTap> tapCreate(int, int, int, std::uint64_t, TapCallback, void*) override {
        return nullptr;
    }
    void addToMainRunLoop(const std::shared_ptr<EventTap>&) override {}
    void tapEnable(const std::shared_ptr<EventTap>&, bool) override {}
    std::string missing() const override { return "keyboard blocking"; }
};

class FallbackHid : public Hid, public FallbackService {
public:
    std::shared_ptr<HidManager> createManager() override { return nullptr; }
    std::string missing() const override { return "keyboard removal notices"; }
};

class FallbackWorkspace : public Workspace, public FallbackService {
public:
    void addWakeObserver(std::function<void()>) override {}
    std::string missing() const override { return "wake notices"; }
};

class FallbackLoginItems : public LoginItems, public FallbackService {
public:
    PlatformVersion operatingSystemVersion() const override { return {13, 0, 0}; }
    std::optional<std::string> registerMainApp() override { return unavailable(); }
    std::optional<std::string> unregisterMainApp() override { return unavailable(); }
    bool compileScript(const std::string&) override { return false; }
    void executeScript() override {}
    std::string missing() const override { return "start at login"; }

private:
    static std::string unavailable() {
        return "Login items are not available on this desktop yet.";
    }
};

// Runs programs for real; the battery line needs its own service on machines
// without "/usr/bin/pmset", where this one answers nothing.
class QProcessRunner : public ProcessRunner, public FallbackService {
public:
    std::optional<std::string> run(const std::string& path,
                                   const std::vector<std::string>& arguments) override;
    std::string missing() const override { return "battery status"; }
};

class ConsoleOutput : public StandardOutput {
public:
    void writeLine(const std::string& line) override;
};

} // namespace kelvaro::desktop
