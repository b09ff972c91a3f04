// What the screens service promises the logic, run on the headless stand-in
// and on Qt's screens of a private X server laid out by xrandr: with no window
// of ours focused, the main screen is the primary one, its bottom-left corner
// is the origin of screen space wherever it sits in the root window, its
// visible frame lies within its frame, and a new mode shows in its frame. The
// whole application on such layouts is desktop/screens.sh.

#include "platform/headless/screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "desktop/child_process.h"
#include "desktop/contract.h"
#include "desktop/x_server.h"

namespace kelvaro {

void PrintTo(const Rect& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

// The stand-in: the test lays the screens out itself, the main one first.
struct HeadlessUser {
    static constexpr const char* name = "Headless";
    headless::HeadlessScreens screens;

    bool ready() const { return true; }
    void splitWithThePrimaryOnTheRight() {
        screens.screens = {{{0, 0, 960, 1080}, {0, 0, 960, 1080}},
                           {{-960, 0, 960, 1080}, {-960, 0, 960, 1080}}};
    }
    void setMode1024x768() { screens.screens = {{{0, 0, 1024, 768}, {0, 0, 1024, 768}}}; }
    // The main screen, once it has this frame or the wait is over.
    std::optional<Screen> mainScreenOnceItIs(const Rect&) const { return screens.mainScreen(); }
};

// Qt's screens in a process of their own (kelvaro_screens_probe) on a private
// X server of 1920 x 1080, which xrandr lays out.
struct X11User {
    static constexpr const char* name = "X11";
    desktop::testing::XServer server;
    std::unique_ptr<kelvaro::testing::ChildProcess> probe;

    X11User() {
        if (!server.running())
            return;
        probe = std::make_unique<kelvaro::testing::ChildProcess>(
            std::vector<std::string>{KELVARO_SCREENS_PROBE},
            kelvaro::testing::ChildProcess::Environment{{"DISPLAY", server.display()}});
    }
    bool ready() const { return probe != nullptr; }
    // Two monitors of 960 x 1080 side by side; the right-hand one holds the
    // output and is the primary.
    void splitWithThePrimaryOnTheRight() {
        using desktop::testing::runTool;
        EXPECT_EQ(runTool({"xrandr", "--setmonitor", "left", "960/254x1080/286+0+0", "none"}), 0);
        EXPECT_EQ(runTool({"xrandr", "--setmonitor", "right", "960/254x1080/286+960+0", "screen"}),
                  0);
        EXPECT_EQ(runTool({"xrandr", "--output", "screen", "--primary"}), 0);
    }
    void setMode1024x768() {
        for (int status : desktop::testing::switchScreenTo1024x768())
            EXPECT_EQ(status, 0);
    }
    // Qt takes in the server's changes in its own time.
    std::optional<Screen> mainScreenOnceItIs(const Rect& frame) const {
        std::optional<Screen> screen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            screen = ask();
            if (screen && screen->frame == frame)
                break;
            usleep(20000);
        } while (std::chrono::steady_clock::now() < deadline);
        return screen;
    }

private:
    std::optional<Screen> ask() const {
        const auto line = probe->ask("main");
        std::istringstream words(line.value_or(""));
        std::string word;
        Screen screen;
        if (words >> word && word == "main" &&
            words >> screen.frame.x >> screen.frame.y >> screen.frame.width >>
                screen.frame.height >> screen.visibleFrame.x >> screen.visibleFrame.y >>
                screen.visibleFrame.width >> screen.visibleFrame.height)
            return screen;
        return std::nullopt;
    }
};

template <class User> class ScreensContract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(user.ready()); }

    // The main screen has this frame, and its visible frame lies within it.
    void expectMainScreen(const Rect& frame) {
        const auto screen = user.mainScreenOnceItIs(frame);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->frame, frame);
        const Rect& visible = screen->visibleFrame;
        EXPECT_GT(visible.width, 0);
        EXPECT_GT(visible.height, 0);
        EXPECT_GE(visible.minX(), frame.minX());
        EXPECT_GE(visible.minY(), frame.minY());
        EXPECT_LE(visible.maxX(), frame.maxX());
        EXPECT_LE(visible.maxY(), frame.maxY());
    }

    User user;
};

using Users = ::testing::Types<HeadlessUser, X11User>;
TYPED_TEST_SUITE(ScreensContract, Users, kelvaro::testing::BackendName);

TYPED_TEST(ScreensContract, TheMainScreenIsThePrimaryOneWithItsCornerAtTheOrigin) {
    this->expectMainScreen({0, 0, 1920, 1080});
    // The primary monitor is not at the root window's left edge: screen space
    // starts at its corner all the same.
    this->user.splitWithThePrimaryOnTheRight();
    this->expectMainScreen({0, 0, 960, 1080});
}

TYPED_TEST(ScreensContract, ANewModeShowsInTheMainScreensFrame) {
    this->user.setMode1024x768();
    this->expectMainScreen({0, 0, 1024, 768});
}

} // namespace
} // namespace kelvaro
