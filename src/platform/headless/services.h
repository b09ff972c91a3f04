#pragma once

// Headless stand-ins for the platform services: every effect is recorded and
// every answer can be set by a test.

#include "keyboard/tap_handover.h"
#include "platform/headless/run_loop.h"
#include "platform/services.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro::headless {

struct FormulaCall {
    DisplayID display;
    std::array<float, 9> values; // red min, max, gamma, green ..., blue ...
};

class HeadlessDisplay : public Display {
public:
    DisplayID mainDisplayID() const override { return mainDisplay; }
    int setDisplayTransferByFormula(DisplayID display, float redMin, float redMax, float redGamma,
                                    float greenMin, float greenMax, float greenGamma, float blueMin,
                                    float blueMax, float blueGamma) override;
    void restoreColorSyncSettings() override { ++restoreCount; }
    void registerReconfigurationCallback(DisplayReconfigurationCallback callback,
                                         void* userInfo) override;

    // Delivers one reconfiguration notice to every registered callback.
    void postReconfiguration(DisplayID display = 1, std::uint32_t flags = 0);

    DisplayID mainDisplay = 1;
    std::vector<FormulaCall> formulaCalls;
    int restoreCount = 0;
    std::vector<std::pair<DisplayReconfigurationCallback, void*>> callbacks;
};

class HeadlessPointer : public Pointer {
public:
    explicit HeadlessPointer(const VirtualRunLoop& clock) : clock_(clock) {}

    double secondsSinceLastEventType(int sourceState, int eventType) const override;
    void setHiddenUntilMouseMoves(bool hidden) override;
    void showCursor(DisplayID display) override;
    void warpMouseCursorPosition(Point point) override;
    void setIdleHideDelay(std::optional<double> seconds) override {
        idleHideDelays.push_back(seconds);
    }

    // The user moves the mouse: the idle time restarts and a hidden pointer shows.
    void moveMouse(Point to);
    // Key presses, clicks and scrolling do not count as pointer movement.
    void pressKey() {}

    bool visible = true;
    Point position;
    int idleQueries = 0;
    int hideCalls = 0;
    std::vector<DisplayID> showCalls;
    std::vector<Point> warps;
    std::vector<std::optional<double>> idleHideDelays;

private:
    const VirtualRunLoop& clock_;
    double lastMove_ = 0;
};

class HeadlessScreens : public Screens {
public:
    std::optional<Screen> mainScreen() const override;
    std::vector<Screen> screens{{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}}};
};

// Each tap keeps the same hand-over rules as the desktop tap, on the run
// loop's clock. Its callback is asked on the spot, so no key waits here and the
// answer time-out never runs out; the rules' timing is tested on TapHandover.
class HeadlessKeyTap : public KeyTap {
public:
    explicit HeadlessKeyTap(const VirtualRunLoop& clock) : clock_(clock) {}

    bool isProcessTrustedWithOptions(bool prompt) override;
    std::shared_ptr<EventTap> tapCreate(int location, int placement, int options,
                                        std::uint64_t eventsOfInterest, TapCallback callback,
                                        void* userInfo) override;
    void addToMainRunLoop(const std::shared_ptr<EventTap>& tap) override;
    void tapEnable(const std::shared_ptr<EventTap>& tap, bool enable) override;
    void tapHoldKeyboards(const std::shared_ptr<EventTap>& tap, bool hold) override;

    // Sends a key event from the keyboard of that type through every installed,
    // enabled tap in order. A tap that holds the keyboards asks its callback and
    // passes a release exactly when it passed the press; one that holds none lets
    // keys by unasked. True when the event came through (passed), false when a
    // tap swallowed it.
    bool deliver(int type, std::int64_t keyboardType, int keyCode = 0);
    // Whether the logic has an installed tap hold the keyboards.
    bool holdsKeyboards() const;

    struct Created {
        int location, placement, options;
        std::uint64_t mask;
    };
    struct Delivered {
        int type;
        std::int64_t keyboardType;
        bool passed;
        bool asked; // a tap's callback was asked about it
    };

    bool trusted = true;
    bool createSucceeds = true;
    int trustChecks = 0;
    std::vector<bool> promptFlags;
    std::vector<Created> created;
    std::vector<Delivered> delivered;

private:
    // The desktop tap's answer time-out.
    static constexpr double kAnswerTimeout = 3.0;

    struct Tap : EventTap {
        TapCallback callback;
        void* userInfo;
        std::uint64_t mask;
        bool onRunLoop = false;
        bool enabled = false;
        TapHandover handover{kAnswerTimeout};
    };

    bool passThrough(Tap& tap, const KeyEvent& event, bool& asked);

    const VirtualRunLoop& clock_;
    // Each keyboard type stands for one keyboard.
    std::map<std::int64_t, int> devices_;
    std::vector<std::shared_ptr<Tap>> taps_;
};

class HeadlessHid : public Hid {
public:
    std::shared_ptr<HidManager> createManager() override;
    // A matching keyboard is unplugged: every opened manager's removal callback runs.
    void removeKeyboard();

    bool createSucceeds = true;
    struct Manager : HidManager {
        void setDeviceMatching(const std::map<std::string, int>& m) override { matching = m; }
        void registerDeviceRemovalCallback(HidRemovalCallback cb, void* ctx) override {
            callback = cb;
            context = ctx;
        }
        void scheduleWithMainRunLoop() override { scheduled = true; }
        int open() override {
            opened = true;
            return 0;
        }
        std::map<std::string, int> matching;
        HidRemovalCallback callback = nullptr;
        void* context = nullptr;
        bool scheduled = false;
        bool opened = false;
    };
    std::vector<std::shared_ptr<Manager>> managers;
};

class HeadlessWorkspace : public Workspace {
public:
    void addWakeObserver(std::function<void()> observer) override {
        observers.push_back(std::move(observer));
    }
    void wake() {
        for (auto& o : observers)
            o();
    }
    std::vector<std::function<void()>> observers;
};

class HeadlessLoginItems : public LoginItems {
public:
    PlatformVersion operatingSystemVersion() const override { return version; }
    std::optional<std::string> registerMainApp() override;
    std::optional<std::string> unregisterMainApp() override;
    bool compileScript(const std::string& source) override;
    void executeScript() override;

    PlatformVersion version{14, 0, 0};
    std::optional<std::string> failure;    // set to make register and unregister fail
    std::vector<std::string> serviceCalls; // "register" / "unregister"
    std::vector<std::string> compiled;
    std::vector<std::string> executed;
    bool registered = false;
};

class HeadlessProcessRunner : public ProcessRunner {
public:
    std::optional<std::string> run(const std::string& path,
                                   const std::vector<std::string>& arguments) override;

    std::optional<std::string> output; // nothing: the program cannot be started
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
};

class HeadlessStandardOutput : public StandardOutput {
public:
    void writeLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

} // namespace kelvaro::headless
