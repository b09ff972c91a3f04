/*
 * Checks the idle-cursor logic of the launched app against the fake pointer, screens and defaults
 * under simulated run-loop time. After the timeout with no mouse movement, the pointer is hidden
 * once and warped, and keystrokes do not count as activity. The never-hide checkbox and the
 * timeout slider update the label, the stored defaults and the delay the platform is told.
 * Counters on the fake pointer (hideCalls, showCalls, idleQueries, warps) show how often each call
 * happened.
 */
#include "app/app_fixture.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

using testing::LaunchedApp;

TEST(IdleCursor, HidesOnceAfterTheTimeoutAndWarpsToTheCorner) {
    LaunchedApp launched;
    launched.launch();
    auto& pointer = launched.hp.pointer;
    // The default timeout is three seconds: the pointer is still visible at 2.95 and hidden by
    // 3.05.
    launched.hp.runLoop.advance(2.95);
    EXPECT_TRUE(pointer.visible);
    launched.hp.runLoop.advance(0.1);
    EXPECT_FALSE(pointer.visible);
    EXPECT_TRUE(launched.app->isHidden);
    EXPECT_EQ(pointer.warps, (std::vector<Point>{Point{1920, 1080}}));
    // Ten more idle seconds bring no second warp and no second hide.
    launched.hp.runLoop.advance(10);
    EXPECT_EQ(pointer.warps.size(), 1u);
    EXPECT_EQ(pointer.hideCalls, 1);
}

TEST(IdleCursor, TypingIsNotActivityAndMovingClearsTheFlagWithoutAShow) {
    LaunchedApp launched;
    launched.launch();
    auto& pointer = launched.hp.pointer;
    // Thirty key presses a tenth of a second apart span the whole three-second timeout, yet the
    // app still hides.
    for (int i = 0; i < 30; ++i) {
        pointer.pressKey();
        launched.hp.runLoop.advance(0.1);
    }
    EXPECT_TRUE(launched.app->isHidden);
    // Moving makes the fake pointer visible by itself; the app's hidden flag clears at the next
    // tick without any show call.
    pointer.moveMouse({5, 5});
    EXPECT_TRUE(pointer.visible);
    launched.hp.runLoop.advance(0.1);
    EXPECT_FALSE(launched.app->isHidden);
    EXPECT_TRUE(pointer.showCalls.empty());
}

TEST(IdleCursor, NeverShowsAHiddenPointerAtTheNextTickAndStopsQuerying) {
    for (bool hiddenFirst : {true, false}) {
        LaunchedApp launched;
        AppDelegate& app = launched.launch();
        auto& pointer = launched.hp.pointer;
        // Three seconds lets the pointer hide before the click; one second leaves it showing.
        launched.hp.runLoop.advance(hiddenFirst ? 3.0 : 1.0);
        app.neverCheckbox->performClick();
        EXPECT_FALSE(app.slider->isEnabled());
        EXPECT_EQ(app.label->stringValue(), "Cursor will never hide.");
        EXPECT_EQ(launched.hp.defaults.objectForKey("NeverHide"), PropertyValue(true));
        // The click itself shows nothing; any show comes on a later tick.
        EXPECT_TRUE(pointer.showCalls.empty());
        const int queries = pointer.idleQueries;
        launched.hp.runLoop.advance(60);
        // Once never is set, the idle time is no longer queried at all.
        EXPECT_EQ(pointer.idleQueries, queries);
        EXPECT_EQ(pointer.showCalls.size(), hiddenFirst ? 1u : 0u);
        EXPECT_FALSE(app.isHidden);
        EXPECT_EQ(pointer.hideCalls, hiddenFirst ? 1 : 0);
    }
}

TEST(IdleCursor, FractionalTimeoutIsShownTruncatedButUsedWhole) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    // The label truncates 12.9 to 12, but the stored value keeps 12.9.
    app.slider->setDoubleValueFromUser(12.9);
    EXPECT_EQ(app.label->stringValue(), "Hide cursor after: 12 seconds");
    EXPECT_EQ(launched.hp.defaults.objectForKey("CursorTimeout"), PropertyValue(12.9));
    // The move restarts the idle time at zero, so hiding between 12.85 and 12.95 seconds shows the
    // whole 12.9 is used, not 12.
    launched.hp.pointer.moveMouse({1, 1});
    launched.hp.runLoop.advance(12.85);
    EXPECT_FALSE(app.isHidden);
    launched.hp.runLoop.advance(0.1);
    EXPECT_TRUE(app.isHidden);
}

// A platform that hides the pointer itself (sway) learns the idle time at
// start and on every change, and "never" as no time at all.
TEST(IdleCursor, ThePlatformLearnsEveryIdleTimeAndNever) {
    using Delays = std::vector<std::optional<double>>;
    {
        LaunchedApp launched;
        AppDelegate& app = launched.launch();
        auto& delays = launched.hp.pointer.idleHideDelays;
        // At launch the platform learns the default three seconds.
        EXPECT_EQ(delays, (Delays{3.0}));
        app.slider->setDoubleValueFromUser(12.9);
        app.neverCheckbox->performClick();
        app.neverCheckbox->performClick();
        // Slider, check and uncheck each add one entry; unchecking passes the slider's 12.9 again,
        // and never is an empty optional.
        EXPECT_EQ(delays, (Delays{3.0, 12.9, std::nullopt, 12.9}));
    }
    {
        LaunchedApp launched;
        launched.hp.defaults.setBool("NeverHide", true);
        launched.launch();
        // Launching with NeverHide stored reports only the empty delay, with no timeout before it.
        EXPECT_EQ(launched.hp.pointer.idleHideDelays, (Delays{std::nullopt}));
    }
}

TEST(IdleCursor, NoMainScreenSkipsTheWarpButStillHides) {
    LaunchedApp launched;
    launched.launch();
    // Without a main screen there is no corner to warp to.
    launched.hp.screens.screens.clear();
    launched.hp.runLoop.advance(3.0);
    EXPECT_TRUE(launched.hp.pointer.warps.empty());
    EXPECT_FALSE(launched.hp.pointer.visible);
}

} // namespace
} // namespace kelvaro
