// What every key tap promises the logic, run on the headless stand-in and on
// the X11 tap of a private X server, whose keyboards are XInput 2 masters of
// their own typing through XTest into a window of another client: a tap that
// holds the keyboards asks its callback about the key events of its mask,
// with the key and the keyboard's type, and only what passes comes through,
// a release with its press; a tap that holds none, is disabled or is let go
// asks nothing and lets every key through. The whole application on the X11
// tap (pairing, stalls, a killed or stopped process, modifiers) is
// key_tap_test.cpp.

#include "platform/desktop/key_tap.h"
#include "platform/headless/key_tap.h"
#include "platform/headless/run_loop.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/contract.h"
#include "desktop/x_server.h"

#include "desktop/x_keyboards.h"

namespace kelvaro {
namespace {

using desktop::testing::Received;
using desktop::testing::taps;

// A key event as the tap's callback is asked about it.
struct Asked {
    int type;
    std::int64_t keyboardType;
    int keyCode;
    bool operator==(const Asked&) const = default;
};

void PrintTo(const Asked& key, std::ostream* out) {
    *out << (key.type == kEventTypeKeyDown ? "+" : "-") << key.keyCode << "@" << key.keyboardType;
}

// Two USB keyboards by vendor and product id; a keyboard's type is
// vendor * 65536 + product.
constexpr std::pair<std::uint32_t, std::uint32_t> kIds[] = {{0x046d, 0xc52b}, {0x05ac, 0x024f}};
constexpr std::int64_t typeOf(int keyboard) {
    return std::int64_t{kIds[keyboard].first} * 65536 + kIds[keyboard].second;
}

constexpr std::uint64_t kKeyDown = std::uint64_t{1} << kEventTypeKeyDown;
constexpr std::uint64_t kKeyUp = std::uint64_t{1} << kEventTypeKeyUp;

// The stand-in: the test types, and what comes through is what the window gets.
struct HeadlessUser {
    static constexpr const char* name = "Headless";
    headless::VirtualRunLoop clock;
    headless::HeadlessKeyTap keyTap{clock};
    std::vector<Received> window;

    bool ready() const { return true; }
    TapCallback callback(TapCallback decide) { return decide; }
    void key(int keyboard, int keyCode, bool press) {
        if (keyTap.deliver(press ? kEventTypeKeyDown : kEventTypeKeyUp, typeOf(keyboard), keyCode))
            window.push_back({press, keyCode});
    }
    std::vector<Received> received() { return std::exchange(window, {}); }
};

// A private X server with the two keyboards and a window of another client
// holding their focus; the tap decides on this thread, from Qt's event loop.
struct X11User {
    static constexpr const char* name = "X11";
    desktop::testing::XServer server{"640x480x24"};
    desktop::X11KeyTap keyTap;
    ::Display* driving = nullptr;
    ::Display* recording = nullptr;
    int xiOpcode = 0;
    desktop::testing::Keyboard keyboards[2];

    // Typed to mark the end of a run; it passes unasked.
    static constexpr int kMarker = 65;

    X11User() {
        if (!server.running())
            return;
        desktop::testing::ensureApplication();
        driving = XOpenDisplay(server.display().c_str());
        recording = XOpenDisplay(server.display().c_str());
        int event = 0, error = 0;
        if (!driving || !recording ||
            !XQueryExtension(recording, "XInputExtension", &xiOpcode, &event, &error))
            return;
        for (::Display* display : {driving, recording}) {
            int major = 2, minor = 2;
            XIQueryVersion(display, &major, &minor);
        }
        keyboards[0] = desktop::testing::addKeyboard(driving, "Logitech USB Receiver", kIds[0]);
        keyboards[1] = desktop::testing::addKeyboard(driving, "Keychron K2", kIds[1]);
        desktop::testing::openRecordingWindow(recording,
                                              {keyboards[0].master, keyboards[1].master});
    }
    ~X11User() {
        for (const auto& keyboard : keyboards)
            if (keyboard.opened)
                XCloseDevice(driving, keyboard.opened);
        for (::Display* display : {driving, recording})
            if (display)
                XCloseDisplay(display);
    }
    bool ready() const { return keyboards[0].opened && keyboards[1].opened; }
    TapCallback callback(TapCallback decide) {
        return
            [decide](const KeyEvent& event) { return event.keyCode == kMarker || decide(event); };
    }
    void key(int keyboard, int keyCode, bool press) {
        XTestFakeDeviceKeyEvent(driving, keyboards[keyboard].opened, static_cast<unsigned>(keyCode),
                                press, nullptr, 0, CurrentTime);
        XFlush(driving);
    }
    // What the window got up to the marker, typed last: the tap keeps the
    // order, so everything typed before it has been decided once it is through.
    std::vector<Received> received() {
        key(0, kMarker, true);
        key(0, kMarker, false);
        std::vector<Received> keys;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            XSync(recording, False);
            while (XPending(recording)) {
                XEvent e;
                XNextEvent(recording, &e);
                if (e.type != GenericEvent || e.xcookie.extension != xiOpcode ||
                    !XGetEventData(recording, &e.xcookie))
                    continue;
                const auto* key = static_cast<const XIDeviceEvent*>(e.xcookie.data);
                const bool press = e.xcookie.evtype == XI_KeyPress;
                if ((press || e.xcookie.evtype == XI_KeyRelease) && !(key->flags & XIKeyRepeat))
                    keys.push_back({press, key->detail});
                XFreeEventData(recording, &e.xcookie);
            }
            if (!keys.empty() && keys.back() == Received{false, kMarker}) {
                keys.pop_back();
                if (!keys.empty() && keys.back() == Received{true, kMarker})
                    keys.pop_back();
                return keys;
            }
            pollfd fd{ConnectionNumber(recording), POLLIN, 0};
            poll(&fd, 1, 5);
        }
        ADD_FAILURE() << "the marker never came through";
        return keys;
    }
};

template <class User> class KeyTapContract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(user.ready()); }

    // A tap of the mask on the main run loop, enabled, whose callback records
    // what it is asked and swallows the presses of the given key codes.
    std::shared_ptr<EventTap> install(std::uint64_t mask, std::vector<int> swallowed = {}) {
        KeyTap& keyTap = user.keyTap;
        auto tap = keyTap.tapCreate(mask, user.callback([this, swallowed](const KeyEvent& event) {
            asked.push_back(
                {event.type, event.integerValueField(kEventFieldKeyboardType), event.keyCode});
            return event.type != kEventTypeKeyDown ||
                   std::find(swallowed.begin(), swallowed.end(), event.keyCode) == swallowed.end();
        }));
        EXPECT_TRUE(tap);
        if (tap) {
            keyTap.addToMainRunLoop(tap);
            keyTap.tapEnable(tap, true);
        }
        return tap;
    }

    void tap(int keyboard, int keyCode) {
        user.key(keyboard, keyCode, true);
        user.key(keyboard, keyCode, false);
    }

    User user;
    std::vector<Asked> asked;
};

using Users = ::testing::Types<HeadlessUser, X11User>;
TYPED_TEST_SUITE(KeyTapContract, Users, kelvaro::testing::BackendName);

// Key codes of letters: q w, a s.
constexpr int Q = 24, W = 25, A = 38, S = 39;

TYPED_TEST(KeyTapContract, AHoldingTapDecidesEveryKeyAndOnlyThePassedOnesComeThrough) {
    auto tap = this->install(kKeyDown | kKeyUp, {A});
    this->user.keyTap.tapHoldKeyboards(tap, true);
    this->tap(0, Q);
    this->tap(1, A);
    // Overlapping keys of both keyboards keep their order.
    this->user.key(1, S, true);
    this->user.key(0, W, true);
    this->user.key(1, S, false);
    this->user.key(0, W, false);
    EXPECT_EQ(this->user.received(),
              (std::vector<Received>{
                  {true, Q}, {false, Q}, {true, S}, {true, W}, {false, S}, {false, W}}));
    const std::int64_t first = typeOf(0), second = typeOf(1);
    EXPECT_EQ(this->asked, (std::vector<Asked>{{kEventTypeKeyDown, first, Q},
                                               {kEventTypeKeyUp, first, Q},
                                               {kEventTypeKeyDown, second, A},
                                               {kEventTypeKeyUp, second, A},
                                               {kEventTypeKeyDown, second, S},
                                               {kEventTypeKeyDown, first, W},
                                               {kEventTypeKeyUp, second, S},
                                               {kEventTypeKeyUp, first, W}}));
}

// The mask says what the callback is asked about; a release still follows its
// press, asked or not.
TYPED_TEST(KeyTapContract, TheCallbackIsAskedOnlyAboutTheEventTypesOfItsMask) {
    const struct Case {
        const char* what;
        std::uint64_t mask;
        std::vector<Asked> asked;
    } cases[] = {
        {"key down only",
         kKeyDown,
         {{kEventTypeKeyDown, typeOf(0), Q}, {kEventTypeKeyDown, typeOf(0), A}}},
        {"key up only", kKeyUp, {{kEventTypeKeyUp, typeOf(0), Q}, {kEventTypeKeyUp, typeOf(0), A}}},
        {"no key event", std::uint64_t{1} << 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->asked.clear();
        auto tap = this->install(c.mask, {A});
        this->user.keyTap.tapHoldKeyboards(tap, true);
        this->tap(0, Q);
        this->tap(0, A);
        EXPECT_EQ(this->user.received(), c.mask & kKeyDown ? taps({Q}) : taps({Q, A}));
        EXPECT_EQ(this->asked, c.asked);
    }
}

TYPED_TEST(KeyTapContract, ATapHoldingNoKeyboardAsksNothingAndLetsEveryKeyThrough) {
    auto tap = this->install(kKeyDown | kKeyUp, {Q, A});
    this->tap(0, Q);
    this->tap(1, A);
    EXPECT_EQ(this->user.received(), taps({Q, A}));
    EXPECT_TRUE(this->asked.empty());

    this->user.keyTap.tapHoldKeyboards(tap, true);
    this->tap(0, Q);
    this->tap(1, S);
    EXPECT_EQ(this->user.received(), taps({S}));
    EXPECT_EQ(this->asked.size(), 4u);

    this->user.keyTap.tapHoldKeyboards(tap, false);
    this->asked.clear();
    this->tap(0, Q);
    this->tap(1, A);
    EXPECT_EQ(this->user.received(), taps({Q, A}));
    EXPECT_TRUE(this->asked.empty());
}

TYPED_TEST(KeyTapContract, ADisabledOrReleasedTapAsksNothingAndLetsEveryKeyThrough) {
    const struct Case {
        const char* what;
        void (*end)(KeyTap&, std::shared_ptr<EventTap>&);
    } cases[] = {
        {"disabled",
         [](KeyTap& keyTap, std::shared_ptr<EventTap>& tap) { keyTap.tapEnable(tap, false); }},
        {"released", [](KeyTap&, std::shared_ptr<EventTap>& tap) { tap.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tap = this->install(kKeyDown | kKeyUp, {Q, A});
        this->user.keyTap.tapHoldKeyboards(tap, true);
        this->tap(0, Q);
        EXPECT_EQ(this->user.received(), taps({}));

        c.end(this->user.keyTap, tap);
        this->asked.clear();
        this->tap(0, Q);
        this->tap(1, A);
        EXPECT_EQ(this->user.received(), taps({Q, A}));
        EXPECT_TRUE(this->asked.empty());
        tap.reset();
    }
}

} // namespace
} // namespace kelvaro
