#pragma once

// The platform services the logic calls, one small interface each. Every call
// is made on the main thread unless its comment says otherwise.

#include "platform/geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro {

using DisplayID = std::uint32_t;

// Called for each display reconfiguration notice, possibly outside the main
// thread's event handling: it may only read the preference store and hand work
// to the main queue.
using DisplayReconfigurationCallback = void (*)(DisplayID display, std::uint32_t flags,
                                                void* userInfo);

class Display {
public:
    virtual ~Display() = default;
    virtual DisplayID mainDisplayID() const = 0;
    // For each channel a component v in 0..1 is mapped to min + (max - min) * v^gamma.
    // Returns 0 on success; callers may ignore it.
    virtual int setDisplayTransferByFormula(DisplayID display, float redMin, float redMax,
                                            float redGamma, float greenMin, float greenMax,
                                            float greenGamma, float blueMin, float blueMax,
                                            float blueGamma) = 0;
    // Puts back the displays' own colour settings.
    virtual void restoreColorSyncSettings() = 0;
    virtual void registerReconfigurationCallback(DisplayReconfigurationCallback callback,
                                                 void* userInfo) = 0;
};

// Event types and source states used with the pointer's idle query.
constexpr int kEventSourceStateCombined = 0;
constexpr int kEventTypeMouseMoved = 5;

class Pointer {
public:
    virtual ~Pointer() = default;
    virtual double secondsSinceLastEventType(int sourceState, int eventType) const = 0;
    // Hides the pointer until the mouse next moves; the platform shows it again itself.
    virtual void setHiddenUntilMouseMoves(bool hidden) = 0;
    virtual void showCursor(DisplayID display) = 0;
    // The point is used as given, in the display system's coordinates.
    virtual void warpMouseCursorPosition(Point point) = 0;
    // The idle time after which the pointer is to hide, nothing for never; for
    // a platform whose own hiding reaches windows the calls above cannot.
    virtual void setIdleHideDelay(std::optional<double> seconds) { (void)seconds; }
};

struct Screen {
    Rect frame;
    Rect visibleFrame;
};

class Screens {
public:
    virtual ~Screens() = default;
    virtual std::optional<Screen> mainScreen() const = 0;
};

// ---- keyboard event tap ----

constexpr int kEventTypeKeyDown = 10;
constexpr int kEventTypeKeyUp = 11;
constexpr int kEventFieldKeyboardType = 10;
constexpr int kTapLocationSession = 1;
constexpr int kTapPlacementHeadInsert = 0;
constexpr int kTapOptionDefault = 0;

struct KeyEvent {
    int type = kEventTypeKeyDown;
    std::int64_t keyboardType = 0;
    int keyCode = 0;
    std::string characters;

    std::int64_t integerValueField(int field) const {
        return field == kEventFieldKeyboardType ? keyboardType : 0;
    }
};

struct TapProxy;
// Returns the event to pass it on, or null to swallow it.
using TapCallback = KeyEvent* (*)(TapProxy* proxy, int type, KeyEvent* event, void* userInfo);

class EventTap {
public:
    virtual ~EventTap() = default;
};

class KeyTap {
public:
    virtual ~KeyTap() = default;
    // Whether this process may tap key events; with prompt, the platform asks
    // the user for the permission when it is missing.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;
    // Null when the tap cannot be created.
    virtual std::shared_ptr<EventTap> tapCreate(int location, int placement, int options,
                                                std::uint64_t eventsOfInterest,
                                                TapCallback callback, void* userInfo) = 0;
    // Adds the tap's source to the main run loop in the common modes.
    virtual void addToMainRunLoop(const std::shared_ptr<EventTap>& tap) = 0;
    virtual void tapEnable(const std::shared_ptr<EventTap>& tap, bool enable) = 0;
    // Whether the tap must hold the keyboards: while the block is on or a
    // pairing waits for a key. A tap that holds none sees no key, so nothing it
    // does can delay one; it stays installed all the same. Off at creation.
    virtual void tapHoldKeyboards(const std::shared_ptr<EventTap>& tap, bool hold) = 0;
};

// ---- keyboard devices ----

using HidRemovalCallback = void (*)(void* context, int result, void* sender, void* device);

class HidManager {
public:
    virtual ~HidManager() = default;
    virtual void setDeviceMatching(const std::map<std::string, int>& matching) = 0;
    virtual void registerDeviceRemovalCallback(HidRemovalCallback callback, void* context) = 0;
    virtual void scheduleWithMainRunLoop() = 0;
    virtual int open() = 0;
};

class Hid {
public:
    virtual ~Hid() = default;
    // Null when no manager can be created.
    virtual std::shared_ptr<HidManager> createManager() = 0;
};

// ---- workspace, login item, processes, standard output ----

class Workspace {
public:
    virtual ~Workspace() = default;
    // Called on the main thread after each wake from sleep.
    virtual void addWakeObserver(std::function<void()> observer) = 0;
};

struct PlatformVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool atLeast(int ma, int mi, int pa) const {
        if (major != ma)
            return major > ma;
        if (minor != mi)
            return minor > mi;
        return patch >= pa;
    }
};

class LoginItems {
public:
    virtual ~LoginItems() = default;
    virtual PlatformVersion operatingSystemVersion() const = 0;
    // Register or unregister the application itself; the error's description on failure.
    virtual std::optional<std::string> registerMainApp() = 0;
    virtual std::optional<std::string> unregisterMainApp() = 0;
    // Creates a script from its source text; false when it could not be created.
    virtual bool compileScript(const std::string& source) = 0;
    // Executes the script last compiled; its result and errors are not reported.
    virtual void executeScript() = 0;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs the program directly (no shell), waits for it, and returns everything
    // it wrote to standard output; nothing when it could not be started.
    virtual std::optional<std::string> run(const std::string& path,
                                           const std::vector<std::string>& arguments) = 0;
};

class StandardOutput {
public:
    virtual ~StandardOutput() = default;
    virtual void writeLine(const std::string& line) = 0;
};

} // namespace kelvaro
