/*
 * Drives the launched app through simulated run-loop time to check the colour-correction warm-up.
 * During warm-up the label counts down from 20 seconds, and standby keeps formulas off the display
 * until one application of the current settings at the end. Display reconfiguration notices and
 * wakes each re-apply after two seconds, and standby swallows a re-application that falls inside
 * the warm-up. With correction disabled there is no warm-up, but the identity formula is still
 * re-applied. Each test counts formulaCalls from a baseline taken after launch.
 */
#include "app/app_fixture.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

using testing::LaunchedApp;

TEST(WarmUp, HoldsTheCorrectionBackForTwentySecondsWhileCounting) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    auto& display = launched.hp.display;
    const size_t atLaunch = display.formulaCalls.size();
    EXPECT_EQ(app.initLabel->stringValue(), "Initializing color temperature... 20s");

    // The slider moves at second zero, but its value reaches neither the display nor its
    // percentage label until the warm-up ends.
    app.redSlider->setDoubleValueFromUser(40);
    for (int count = 19; count >= 1; --count) {
        launched.hp.runLoop.advance(1.0);
        EXPECT_EQ(app.initLabel->stringValue(),
                  "Initializing color temperature... " + std::to_string(count) + "s");
        EXPECT_FALSE(app.initLabel->isHidden());
    }
    // Nineteen seconds in, neither the display nor the red label has seen the slider's 40.
    EXPECT_EQ(display.formulaCalls.size(), atLaunch);
    EXPECT_EQ(app.redValueLabel->stringValue(), "100%");

    launched.hp.runLoop.advance(1.0);
    EXPECT_FALSE(app.isStandbyMode);
    EXPECT_TRUE(app.initLabel->isHidden());
    ASSERT_EQ(display.formulaCalls.size(), atLaunch + 1);
    // Index 1 is the red channel's maximum in the min, max, gamma order per channel, so 40 on the
    // slider arrives as 0.4.
    EXPECT_EQ(display.formulaCalls.back().values[1], 0.4f);
    EXPECT_EQ(app.redValueLabel->stringValue(), "40%");
    // The countdown applies only once: a further minute brings no second application.
    launched.hp.runLoop.advance(60);
    EXPECT_EQ(display.formulaCalls.size(), atLaunch + 1);
}

TEST(WarmUp, DisplayNoticeDuringWarmUpHidesTheLabelWhileTheCountGoesOn) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    const size_t atLaunch = launched.hp.display.formulaCalls.size();
    launched.hp.runLoop.advance(5.0);
    // Posted five seconds into the countdown, so the re-application it schedules two seconds later
    // still falls inside standby.
    launched.hp.display.postReconfiguration();
    launched.hp.runLoop.advance(2.0);
    EXPECT_TRUE(app.initLabel->isHidden());
    EXPECT_TRUE(app.isStandbyMode);
    EXPECT_EQ(launched.hp.display.formulaCalls.size(), atLaunch); // standby swallowed it
    // At second twenty the warm-up still ends on time and applies once, despite the notice.
    launched.hp.runLoop.advance(13.0);
    EXPECT_FALSE(app.isStandbyMode);
    EXPECT_EQ(launched.hp.display.formulaCalls.size(), atLaunch + 1);
}

TEST(WarmUp, NoticeAfterWarmUpShowsTheLastCountThenReappliesAndHides) {
    LaunchedApp launched;
    AppDelegate& app = launched.launchAndWarmUp();
    auto& display = launched.hp.display;
    const size_t before = display.formulaCalls.size();
    // A burst: each notice schedules its own re-application.
    display.postReconfiguration(1, 1);
    display.postReconfiguration(1, 2);
    EXPECT_TRUE(app.initLabel->isHidden()); // nothing runs inside the callback
    launched.hp.runLoop.drainMainQueue();
    EXPECT_FALSE(app.initLabel->isHidden());
    // After warm-up the notice brings back the label showing the countdown's last value, 1s, until
    // the re-application.
    EXPECT_EQ(app.initLabel->stringValue(), "Initializing color temperature... 1s");
    launched.hp.runLoop.advance(1.9);
    EXPECT_EQ(display.formulaCalls.size(), before);
    launched.hp.runLoop.advance(0.1);
    // Two notices give two applications at the two-second mark, and the label hides again.
    EXPECT_EQ(display.formulaCalls.size(), before + 2);
    EXPECT_TRUE(app.initLabel->isHidden());
}

TEST(WarmUp, DisabledCorrectionSkipsTheWarmUpAndTheLabelButStillReapplies) {
    LaunchedApp launched;
    launched.hp.defaults.setBool("EnableColorCorrection", false);
    AppDelegate& app = launched.launch();
    // With correction off, standby is never entered at launch.
    EXPECT_FALSE(app.isStandbyMode);
    EXPECT_EQ(launched.hp.runLoop.validTimers(), 1u);
    const size_t before = launched.hp.display.formulaCalls.size();
    launched.hp.display.postReconfiguration();
    launched.hp.runLoop.drainMainQueue();
    EXPECT_TRUE(app.initLabel->isHidden());
    launched.hp.runLoop.advance(2.0);
    ASSERT_EQ(launched.hp.display.formulaCalls.size(), before + 1);
    const std::array<float, 9> identity{0, 1, 1, 0, 1, 1, 0, 1, 1};
    // The re-applied formula is min 0, max 1, gamma 1 for each of the three channels.
    EXPECT_EQ(launched.hp.display.formulaCalls.back().values, identity);
}

TEST(WarmUp, WakeReappliesAfterTwoSecondsWithoutTheLabel) {
    LaunchedApp launched;
    AppDelegate& app = launched.launchAndWarmUp();
    const size_t before = launched.hp.display.formulaCalls.size();
    launched.hp.workspace.wake();
    // At 1.99 seconds after the wake nothing is applied yet; the remaining 0.01 reaches two
    // seconds.
    launched.hp.runLoop.advance(1.99);
    EXPECT_EQ(launched.hp.display.formulaCalls.size(), before);
    EXPECT_TRUE(app.initLabel->isHidden());
    launched.hp.runLoop.advance(0.01);
    EXPECT_EQ(launched.hp.display.formulaCalls.size(), before + 1);
    EXPECT_TRUE(app.initLabel->isHidden());
}

} // namespace
} // namespace kelvaro
