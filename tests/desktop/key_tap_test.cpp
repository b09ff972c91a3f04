// The X11 key tap end to end: a private Xvfb with three keyboards of their own
// (XInput 2 masters whose XTEST devices carry real-looking names and product
// ids), the real AppDelegate tapping them in a process of its own
// (kelvaro_key_tap_driver), and a separate client window that records every key
// it receives. Passed keys reach the window through the core keyboard, so each
// keyboard types its own key codes and the window tells them apart by code.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/child_process.h"
#include "desktop/x_keyboards.h"
#include "desktop/xvfb.h"
#include "platform/file_preferences.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using Child = kelvaro::testing::ChildProcess;
using kelvaro::desktop::testing::Received;
using kelvaro::desktop::testing::taps;

std::string describe(const std::vector<Received>& keys) {
    std::string text;
    for (const auto& k : keys)
        text += (k.press ? "+" : "-") + std::to_string(k.keyCode) + " ";
    return text;
}

using kelvaro::desktop::testing::Keyboard;

constexpr int kMarkerKey = 65; // space, typed only to mark the end of a run

// The X server, the keyboards, and the recording window: shared by the tests,
// each of which starts its own tapping process.
class KeyTapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new kelvaro::desktop::testing::Xvfb("640x480x24");
        ASSERT_TRUE(server_->running()) << "Xvfb did not start";
        displayName_ = server_->display();

        driving_ = XOpenDisplay(displayName_.c_str());
        recording_ = XOpenDisplay(displayName_.c_str());
        ASSERT_TRUE(driving_ && recording_);
        int opcode, event, error;
        ASSERT_TRUE(XQueryExtension(recording_, "XInputExtension", &opcode, &event, &error));
        xiOpcode_ = opcode;
        int major = 2, minor = 2;
        XIQueryVersion(driving_, &major, &minor);
        XIQueryVersion(recording_, &major, &minor);

        builtIn_ = addKeyboard("AT Translated Set 2", std::nullopt);
        receiver_ = addKeyboard("Logitech USB Receiver", std::pair{0x046du, 0xc52bu});
        bluetooth_ = addKeyboard("Keychron K2", std::pair{0x05acu, 0x024fu});
        // The recording client: one window holding the focus of every keyboard.
        window_ = kelvaro::desktop::testing::openRecordingWindow(
            recording_, {builtIn_.master, receiver_.master, bluetooth_.master});
    }

    static void TearDownTestSuite() {
        if (driving_)
            XCloseDisplay(driving_);
        if (recording_)
            XCloseDisplay(recording_);
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override { received(); }

    static Keyboard addKeyboard(const std::string& name,
                                std::optional<std::pair<std::uint32_t, std::uint32_t>> ids) {
        const Keyboard keyboard = kelvaro::desktop::testing::addKeyboard(driving_, name, ids);
        EXPECT_TRUE(keyboard.opened) << name;
        return keyboard;
    }

    static void key(const Keyboard& keyboard, int keyCode, bool press) {
        XTestFakeDeviceKeyEvent(driving_, keyboard.opened, static_cast<unsigned>(keyCode), press,
                                nullptr, 0, CurrentTime);
        XFlush(driving_);
    }
    static void tap(const Keyboard& keyboard, int keyCode) {
        key(keyboard, keyCode, true);
        key(keyboard, keyCode, false);
    }

    // What the window received, repeats included, each stamped when it was read.
    struct Arrival {
        Received key;
        bool repeat = false;
        Clock::time_point at;
    };
    static std::vector<Arrival> arrivals() {
        std::vector<Arrival> keys;
        XSync(recording_, False);
        while (XPending(recording_)) {
            XEvent e;
            XNextEvent(recording_, &e);
            if (e.type != GenericEvent || e.xcookie.extension != xiOpcode_ ||
                !XGetEventData(recording_, &e.xcookie))
                continue;
            const auto* key = static_cast<const XIDeviceEvent*>(e.xcookie.data);
            if (e.xcookie.evtype == XI_KeyPress || e.xcookie.evtype == XI_KeyRelease)
                keys.push_back({{e.xcookie.evtype == XI_KeyPress, key->detail},
                                (key->flags & XIKeyRepeat) != 0,
                                Clock::now()});
            XFreeEventData(recording_, &e.xcookie);
        }
        return keys;
    }

    // Everything the window received, in order; repeats are left out.
    static std::vector<Received> received() {
        std::vector<Received> keys;
        for (const auto& a : arrivals())
            if (!(a.key.press && a.repeat))
                keys.push_back(a.key);
        return keys;
    }

    // Types the marker on a keyboard that passes and returns what the window got
    // before it. The tap keeps the order, so everything typed earlier has been
    // decided once the marker is through.
    static std::vector<Received> receivedUpTo(const Keyboard& passing) {
        tap(passing, kMarkerKey);
        std::vector<Received> keys;
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            for (const auto& k : received())
                keys.push_back(k);
            if (!keys.empty() && keys.back() == Received{false, kMarkerKey}) {
                keys.pop_back();
                if (!keys.empty() && keys.back() == Received{true, kMarkerKey})
                    keys.pop_back();
                return keys;
            }
            pollfd fd{ConnectionNumber(recording_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        ADD_FAILURE() << "the marker never arrived; got " << describe(keys);
        return keys;
    }

    // A grab of one keyboard device, as a key remapper would take it.
    static int grabAsAnotherProgram(const Keyboard& keyboard) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{keyboard.device, sizeof bits, bits};
        const int status =
            XIGrabDevice(driving_, keyboard.device, DefaultRootWindow(driving_), CurrentTime, None,
                         XIGrabModeAsync, XIGrabModeAsync, False, &mask);
        XSync(driving_, False);
        return status;
    }

    // Waits until the tap holds the keyboard: a grab of our own is refused then.
    static bool waitUntilTaken(const Keyboard& keyboard) {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            if (grabAsAnotherProgram(keyboard) == AlreadyGrabbed)
                return true;
            XIUngrabDevice(driving_, keyboard.device, CurrentTime);
            XSync(driving_, False);
            poll(nullptr, 0, 20);
        }
        return false;
    }

    // Waits until the tap holds the keyboard no more: a grab of our own succeeds.
    static bool waitUntilFree(const Keyboard& keyboard) {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            const int status = grabAsAnotherProgram(keyboard);
            XIUngrabDevice(driving_, keyboard.device, CurrentTime);
            XSync(driving_, False);
            if (status == GrabSuccess)
                return true;
            poll(nullptr, 0, 20);
        }
        return false;
    }

    std::unique_ptr<Child>
    launch(int answerTimeoutMs = 3000,
           const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        Child::Environment childEnvironment{{"DISPLAY", displayName_}};
        childEnvironment.insert(childEnvironment.end(), environment.begin(), environment.end());
        childEnvironment.emplace_back("KELVARO_GUARDIAN", KELVARO_GUARDIAN);
        auto child = std::make_unique<Child>(
            std::vector<std::string>{KELVARO_KEY_TAP_DRIVER, std::to_string(answerTimeoutMs)},
            childEnvironment);
        EXPECT_EQ(child->readLine(), "ready");
        return child;
    }

    static inline kelvaro::desktop::testing::Xvfb* server_ = nullptr;
    static inline std::string displayName_;
    static inline Display* driving_ = nullptr;
    static inline Display* recording_ = nullptr;
    static inline int xiOpcode_ = 0;
    static inline Window window_ = 0;
    static inline Keyboard builtIn_, receiver_, bluetooth_;
};

// Key codes: the built-in keyboard types q w (24 25), the receiver a s (38 39),
// the Bluetooth keyboard z x (52 53).
constexpr int Q = 24, W = 25, A = 38, S = 39, Z = 52, X = 53;

TEST_F(KeyTapTest, BlockWithoutPairingStopsExternalKeyboardsAndBlockOffPassesAllInOrder) {
    auto kelvaro = launch();
    // Before the box is first clicked there is no tap at all.
    tap(receiver_, A);
    EXPECT_EQ(receivedUpTo(builtIn_), taps({A}));

    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    tap(builtIn_, Q);
    tap(receiver_, A);
    tap(bluetooth_, Z);
    key(builtIn_, W, true);
    tap(receiver_, S);
    key(builtIn_, W, false);
    EXPECT_EQ(receivedUpTo(builtIn_),
              (std::vector<Received>{{true, Q}, {false, Q}, {true, W}, {false, W}}));

    // Off again: the tap stays and passes everything, overlapping keys in order.
    ASSERT_EQ(kelvaro->ask("block off"), "block 0");
    key(receiver_, A, true);
    key(bluetooth_, Z, true);
    key(builtIn_, Q, true);
    key(receiver_, A, false);
    key(builtIn_, Q, false);
    key(bluetooth_, Z, false);
    tap(receiver_, S);
    EXPECT_EQ(receivedUpTo(bluetooth_), (std::vector<Received>{{true, A},
                                                               {true, Z},
                                                               {true, Q},
                                                               {false, A},
                                                               {false, Q},
                                                               {false, Z},
                                                               {true, S},
                                                               {false, S}}));
}

// The key path and the command path are separate, so a test that changes the
// box or waits for a capture asks the stand-in until its state shows.
bool statusBecomes(Child& kelvaro, const std::string& expected) {
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline)
        if (kelvaro.ask("status") == "status " + expected)
            return true;
    return false;
}

TEST_F(KeyTapTest, PairingTakesTheNextKeyDownsTypeAndOnlyThatKeyboardPassesTheBlock) {
    auto kelvaro = launch();
    // Pairing with the block off: the capturing key-down reaches nobody, nor
    // does its release; afterwards everything passes until the block is on.
    ASSERT_EQ(kelvaro->ask("pair"), "pairing 1");
    key(bluetooth_, X, true);
    ASSERT_TRUE(statusBecomes(*kelvaro, "Allowed KB: Paired (" +
                                            std::to_string(0x05ac * 65536 + 0x024f) + ")"));
    key(bluetooth_, X, false);
    tap(builtIn_, Q);
    tap(bluetooth_, Z);
    EXPECT_EQ(receivedUpTo(receiver_), taps({Q, Z}));

    // A new pairing replaces it: now the receiver, with the block on.
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    ASSERT_EQ(kelvaro->ask("pair"), "pairing 1");
    key(receiver_, A, true);
    ASSERT_TRUE(statusBecomes(*kelvaro, "Allowed KB: Paired (74302763)"));
    key(receiver_, A, false);
    tap(builtIn_, Q);
    tap(receiver_, S);
    tap(bluetooth_, Z);
    tap(receiver_, A);
    EXPECT_EQ(receivedUpTo(receiver_), taps({S, A}));

    ASSERT_EQ(kelvaro->ask("block off"), "block 0");
    tap(bluetooth_, Z);
    tap(builtIn_, W);
    EXPECT_EQ(receivedUpTo(receiver_), taps({Z, W}));
}

TEST_F(KeyTapTest, EveryPressThatReachedTheWindowGetsItsRelease) {
    auto kelvaro = launch();
    // Held before any tap exists: the keyboard is taken once the key is up.
    key(receiver_, A, true);
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    key(receiver_, A, false);
    ASSERT_TRUE(waitUntilTaken(receiver_));
    tap(receiver_, S);
    EXPECT_EQ(receivedUpTo(builtIn_), (std::vector<Received>{{true, A}, {false, A}}));

    // Pressed while the block was off (the tap holds nothing then), released
    // while it is on: the keyboard is taken once its keys are all up.
    ASSERT_EQ(kelvaro->ask("block off"), "block 0");
    key(bluetooth_, Z, true);
    EXPECT_EQ(receivedUpTo(builtIn_), (std::vector<Received>{{true, Z}}));
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    key(bluetooth_, Z, false);
    ASSERT_TRUE(waitUntilTaken(bluetooth_));
    tap(bluetooth_, X);
    EXPECT_EQ(receivedUpTo(builtIn_), (std::vector<Received>{{false, Z}}));

    // Swallowed while on, released while off: the window never hears of it.
    key(receiver_, S, true);
    EXPECT_EQ(receivedUpTo(builtIn_), taps({}));
    ASSERT_EQ(kelvaro->ask("block off"), "block 0");
    key(receiver_, S, false);
    tap(receiver_, A);
    EXPECT_EQ(receivedUpTo(builtIn_), taps({A}));
}

TEST_F(KeyTapTest, KillingTheTappingProcessGivesTheKeyboardsBackAtOnce) {
    auto kelvaro = launch();
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    tap(receiver_, A);
    EXPECT_EQ(receivedUpTo(builtIn_), taps({}));

    kelvaro->end(SIGKILL);
    tap(receiver_, S);
    tap(bluetooth_, Z);
    EXPECT_EQ(receivedUpTo(builtIn_), taps({S, Z}));
}

TEST_F(KeyTapTest, AMainThreadThatStopsAnsweringLosesTheKeyboardsUntilItAnswersAgain) {
    auto kelvaro = launch(300);
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    ASSERT_EQ(kelvaro->ask("stall 6000"), "stalling");
    // Typed while the main thread does not answer: never typed late, even by
    // the keyboard that passes.
    tap(builtIn_, Q);
    tap(receiver_, S);
    // Once the time-out is over the keyboards are free and every key flows.
    ASSERT_TRUE(waitUntilFree(receiver_));
    ASSERT_TRUE(waitUntilFree(builtIn_));
    tap(receiver_, A);
    tap(bluetooth_, Z);
    EXPECT_EQ(receivedUpTo(receiver_), taps({A, Z}));
    EXPECT_EQ(kelvaro->readLine(), "stalled");

    // Once the main thread answers again the block holds again. The keyboards
    // are taken back while nothing is typed: a key released in the instant its
    // keyboard changes hands may lose its release (see key_tap.h).
    ASSERT_TRUE(waitUntilTaken(receiver_));
    ASSERT_TRUE(waitUntilTaken(builtIn_));
    tap(receiver_, S);
    EXPECT_EQ(receivedUpTo(builtIn_), taps({}));
}

TEST_F(KeyTapTest, KeyboardsHeldByOthersOrPluggedInLaterAreTakenAndNoneIsLetGo) {
    auto kelvaro = launch();
    // A password prompt holds the keyboard: no tap, the box goes back off.
    ASSERT_EQ(XGrabKeyboard(recording_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(recording_, False);
    EXPECT_EQ(kelvaro->ask("block on"), "block 0");
    XUngrabKeyboard(recording_, CurrentTime);
    XSync(recording_, False);

    // Another program holding one keyboard device by itself does not stop the
    // tap, which takes that keyboard once the program lets go.
    ASSERT_EQ(grabAsAnotherProgram(bluetooth_), GrabSuccess);
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    XIUngrabDevice(driving_, bluetooth_.device, CurrentTime);
    XSync(driving_, False);
    ASSERT_TRUE(waitUntilTaken(bluetooth_));

    // A keyboard plugged in later is taken, and the others stay taken.
    static Keyboard added = addKeyboard("Dell KB216 Wired Keyboard", std::pair{0x413cu, 0x2113u});
    XISetFocus(recording_, added.master, window_, CurrentTime);
    XSync(recording_, False);
    ASSERT_TRUE(waitUntilTaken(added));
    tap(added, A);
    tap(receiver_, S);
    tap(bluetooth_, Z);
    EXPECT_EQ(receivedUpTo(builtIn_), taps({}));
}

// While the whole process is stopped the tap cannot answer: the guardian has
// the server drop its connection, so every keyboard types again within the
// time-out, no key typed meanwhile is typed late, and the block comes back
// once the process runs again.
TEST_F(KeyTapTest, AStoppedProcessGivesTheKeyboardsBackAndTakesThemAgainWhenItRuns) {
    auto kelvaro = launch();
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    ASSERT_TRUE(waitUntilTaken(receiver_));
    arrivals();

    kelvaro->signal(SIGSTOP);
    const auto stopped = Clock::now();
    // Every 250 ms for 8 s, the built-in keyboard and the blocked receiver each
    // type a key of their own, so each arrival names when it was typed.
    constexpr int kFirstCode = 10, kTaps = 32;
    std::vector<Clock::time_point> typedAt(kTaps);
    std::vector<Arrival> got;
    for (int i = 0; i < kTaps; ++i) {
        typedAt[i] = Clock::now();
        tap(i % 2 ? receiver_ : builtIn_, kFirstCode + i);
        const auto next = stopped + (i + 1) * 250ms;
        while (Clock::now() < next) {
            for (const auto& a : arrivals())
                got.push_back(a);
            poll(nullptr, 0, 5);
        }
    }
    for (const auto& a : arrivals())
        got.push_back(a);

    std::optional<Clock::time_point> firstOfBuiltIn, firstOfReceiver;
    for (const auto& a : got) {
        const int i = a.key.keyCode - kFirstCode;
        ASSERT_TRUE(i >= 0 && i < kTaps) << "unexpected key " << a.key.keyCode;
        EXPECT_LE(a.at - typedAt[i], 1s) << "key " << i << " typed late";
        auto& first = i % 2 ? firstOfReceiver : firstOfBuiltIn;
        if (!first)
            first = typedAt[i];
    }
    ASSERT_TRUE(firstOfBuiltIn && firstOfReceiver) << "no key got through the stop";
    EXPECT_LE(*firstOfBuiltIn - stopped, 4s);
    EXPECT_LE(*firstOfReceiver - stopped, 4s);

    kelvaro->signal(SIGCONT);
    const auto resumed = Clock::now();
    ASSERT_TRUE(waitUntilTaken(receiver_));
    EXPECT_LE(Clock::now() - resumed, 5s);
    ASSERT_TRUE(waitUntilTaken(builtIn_));
    tap(receiver_, A);
    // Nothing typed during the stop comes out after it either.
    EXPECT_EQ(receivedUpTo(builtIn_), taps({}));
    EXPECT_EQ(kelvaro->ask("status"), "status Allowed KB: Default");
}

// With the tap made but nothing to block, it holds no keyboard, so a stopped
// Kelvaro holds up no key.
TEST_F(KeyTapTest, AStoppedProcessWithTheBlockOffDelaysNoKey) {
    auto kelvaro = launch();
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    ASSERT_EQ(kelvaro->ask("block off"), "block 0");
    ASSERT_TRUE(waitUntilFree(receiver_));
    arrivals();

    kelvaro->signal(SIGSTOP);
    for (int i = 0; i < 10; ++i) {
        const auto typed = Clock::now();
        tap(i % 2 ? receiver_ : bluetooth_, A);
        std::vector<Arrival> got;
        while (got.size() < 2 && Clock::now() - typed < 5s) {
            for (const auto& a : arrivals())
                got.push_back(a);
            poll(nullptr, 0, 2);
        }
        ASSERT_EQ(got.size(), 2u) << "tap " << i << " never arrived";
        EXPECT_LE(got.back().at - typed, 500ms) << "tap " << i;
    }
    kelvaro->signal(SIGCONT);
    EXPECT_EQ(kelvaro->ask("status"), "status Allowed KB: Default");
}

// A key that passed and is held when Kelvaro is killed was typed by Kelvaro,
// so nobody would ever release it; the guardian does.
TEST_F(KeyTapTest, KillingKelvaroWhileAPassedKeyIsHeldReleasesItAtOnce) {
    auto kelvaro = launch();
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    key(builtIn_, W, true);
    EXPECT_EQ(receivedUpTo(builtIn_), (std::vector<Received>{{true, W}}));

    kelvaro->end(SIGKILL);
    const auto killed = Clock::now();
    std::vector<Arrival> got;
    while (Clock::now() - killed < 2s) {
        for (const auto& a : arrivals())
            got.push_back(a);
        poll(nullptr, 0, 5);
    }
    key(builtIn_, W, false);
    int repeats = 0;
    std::optional<Clock::time_point> released;
    for (const auto& a : got) {
        repeats += a.repeat ? 1 : 0;
        if (a.key == Received{false, W} && !released)
            released = a.at;
    }
    ASSERT_TRUE(released) << "the held key was never released";
    EXPECT_LE(*released - killed, 1s);
    EXPECT_LE(repeats, 1);
}

// A slow disk under the preference file: each move of the cursor slider
// writes the file, and every write waits 4 s in fsync, longer than the tap
// waits for an answer (3 s). Those waits must never hold up the answers, or
// the keyboards are given back and the blocked ones type into the window.
TEST_F(KeyTapTest, ASlowPreferenceDiskNeverLetsABlockedKeyThrough) {
    std::string folder = (std::filesystem::temp_directory_path() / "kelvaro-slow-disk-XXXXXX");
    ASSERT_TRUE(mkdtemp(folder.data()));
    struct Cleanup {
        std::string folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder}; // after the driver has gone
    const std::string file = folder + "/preferences.json";
    const char* asan = std::getenv("ASAN_OPTIONS");
    auto driver = launch(
        3000,
        {{"LD_PRELOAD", KELVARO_SLOW_FSYNC},
         {"KELVARO_TEST_FSYNC_DELAY_MS", "4000"},
         {"KELVARO_PREFERENCES", file},
         // ASan wants its runtime loaded first; the shim is loaded before it.
         {"ASAN_OPTIONS", (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"}});
    ASSERT_EQ(driver->ask("block on"), "block 1");

    int seconds = 0;
    const auto end = Clock::now() + 8s;
    while (Clock::now() < end) {
        seconds = seconds % 30 + 1;
        driver->send("cursor " + std::to_string(seconds));
        // The blocked keyboards type all the while the command is on its way,
        // so keyboards given back at any moment would let a key through.
        std::optional<std::string> reply;
        for (const auto deadline = Clock::now() + 30s; !reply && Clock::now() < deadline;) {
            tap(receiver_, A);
            tap(bluetooth_, Z);
            reply = driver->readLine(50ms);
        }
        ASSERT_EQ(reply, "cursor " + std::to_string(seconds));
        tap(receiver_, S);
        tap(bluetooth_, X);
        ASSERT_EQ(receivedUpTo(builtIn_), taps({})) << "after cursor " << seconds;
    }

    // The file catches up with the last move.
    std::optional<kelvaro::PropertyValue> stored;
    for (const auto deadline = Clock::now() + 60s;
         stored != kelvaro::PropertyValue(seconds) && Clock::now() < deadline;
         poll(nullptr, 0, 50)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        kelvaro::PropertyDictionary values;
        std::map<std::string, std::string> unknown;
        if (kelvaro::parsePreferencesJson(text.str(), values, unknown) &&
            values.count("CursorTimeout"))
            stored = values.at("CursorTimeout");
    }
    EXPECT_EQ(stored, kelvaro::PropertyValue(seconds));
}

// The first key code bound to a modifier in the server's modifier mapping.
int modifierKey(Display* display, int modifier) {
    XModifierKeymap* map = XGetModifierMapping(display);
    int code = 0;
    for (int i = 0; i < map->max_keypermod && !code; ++i)
        code = map->modifiermap[modifier * map->max_keypermod + i];
    XFreeModifiermap(map);
    return code;
}

// X has no separate modifier events: Shift and Control are keys like any
// other. A blocked keyboard's modifiers still reach the window, in their turn
// among the keys of a keyboard that passes, while its letters do not; nor does
// a modifier take a waiting pairing.
TEST_F(KeyTapTest, ModifierKeysOfABlockedKeyboardPassWhileItsLettersDoNot) {
    const int shift = modifierKey(driving_, ShiftMapIndex);
    const int control = modifierKey(driving_, ControlMapIndex);
    ASSERT_TRUE(shift && control);
    auto kelvaro = launch();
    ASSERT_EQ(kelvaro->ask("block on"), "block 1");
    key(receiver_, shift, true);
    tap(receiver_, A);
    tap(builtIn_, Q);
    key(receiver_, shift, false);
    key(bluetooth_, control, true);
    tap(bluetooth_, Z);
    key(bluetooth_, control, false);
    EXPECT_EQ(receivedUpTo(builtIn_), (std::vector<Received>{{true, shift},
                                                             {true, Q},
                                                             {false, Q},
                                                             {false, shift},
                                                             {true, control},
                                                             {false, control}}));

    // While a pairing waits, the receiver's Shift passes and leaves it waiting;
    // the Bluetooth keyboard's letter pairs that keyboard.
    ASSERT_EQ(kelvaro->ask("pair"), "pairing 1");
    tap(receiver_, shift);
    tap(bluetooth_, X);
    ASSERT_TRUE(statusBecomes(*kelvaro, "Allowed KB: Paired (" +
                                            std::to_string(0x05ac * 65536 + 0x024f) + ")"));
    tap(receiver_, S);
    tap(bluetooth_, Z);
    EXPECT_EQ(receivedUpTo(bluetooth_), taps({shift, Z}));
}

// When no tap can be made, the alert keeps its message and button and says
// what stops the tap on an X server and what to do about it.
TEST_F(KeyTapTest, KeyboardAlertsSayWhatStopsTheTapOnX11) {
    struct Case {
        const char* what;
        bool keyboardGrabbed;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string message;
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {"another program holds the keyboard",
         true,
         {},
         "Failed to Hook Keyboard",
         {"another program holds a keyboard grab", "screen locker", "password prompt"}},
        {"no X server with the extensions",
         false,
         {{"DISPLAY", ""}},
         "Accessibility Permission Required",
         {"XInput 2", "XTEST"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto kelvaro = launch(3000, c.environment);
        if (c.keyboardGrabbed) {
            ASSERT_EQ(XGrabKeyboard(recording_, window_, False, GrabModeAsync, GrabModeAsync,
                                    CurrentTime),
                      GrabSuccess);
            XSync(recording_, False);
        }
        EXPECT_EQ(kelvaro->ask("block on"), "block 0");
        // The alert comes once the click's action has returned.
        std::optional<std::string> alert;
        for (const auto deadline = Clock::now() + 20s;
             Clock::now() < deadline && (!alert || *alert == "alert");)
            alert = kelvaro->ask("alert");
        if (c.keyboardGrabbed) {
            XUngrabKeyboard(recording_, CurrentTime);
            XSync(recording_, False);
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->rfind("alert " + c.message + "|", 0), 0u) << *alert;
        for (const auto& text : c.mentions)
            EXPECT_NE(alert->find(text), std::string::npos) << text << " in " << *alert;
        EXPECT_NE(alert->find("check the 'Block Keyboard' box again"), std::string::npos);
        for (const char* foreign :
             {"macOS", "System Settings", "CGEvent", "Secure Input", "Accessibility permissions"})
            EXPECT_EQ(alert->find(foreign), std::string::npos) << foreign << " in " << *alert;
    }
}

} // namespace
