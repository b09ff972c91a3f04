// The pattern view's state, the patternType setter and the 60 Hz motion
// animation, in virtual time.

#include "patterns/pattern_view.h"
#include "platform/headless/application.h"
#include "platform/headless/run_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace kelvaro {
namespace {

// One tick of the 60 Hz animation, in seconds of virtual time.
constexpr double kTick = 1.0 / 60.0;

class PatternViewTest : public ::testing::Test {
protected:
    // The view reads runLoop, so timers it starts advance only through tick or runLoop.advance.
    std::shared_ptr<PatternView> makeView(double width = 1920, double height = 1080) {
        return std::make_shared<PatternView>(Rect{0, 0, width, height}, runLoop);
    }
    void tick(int n = 1) { runLoop.advance(n * kTick); }

    headless::VirtualRunLoop runLoop;
};

TEST_F(PatternViewTest, StartsSolidBlackAtFullBrightnessWithoutTimer) {
    auto view = makeView();
    EXPECT_EQ(view->patternType(), PatternType::solid);
    EXPECT_EQ(view->brightnessMult(), 1.0);
    EXPECT_EQ(view->solidColor(), Color::blackColor());
    EXPECT_EQ(view->animTimer(), nullptr);
    EXPECT_EQ(view->motionBlurX(), 0.0);
    EXPECT_EQ(view->motionBlurDir(), 15.0);
    EXPECT_EQ(runLoop.validTimers(), 0u);
    EXPECT_EQ(view->displayRequests(), 0);
}

TEST_F(PatternViewTest, EveryAssignmentRequestsARedrawAndOnlyMotionBlurStartsATimer) {
    auto view = makeView();
    // Assigning the same type again still asks for a redraw, so two assignments count two
    // requests.
    view->setPatternType(PatternType::smpte);
    view->setPatternType(PatternType::smpte);
    EXPECT_EQ(view->displayRequests(), 2);
    EXPECT_EQ(view->animTimer(), nullptr);
    EXPECT_EQ(runLoop.validTimers(), 0u);
}

// These setters change no picture by themselves: they request no redraw.
TEST_F(PatternViewTest, BrightnessAndColourOnlyStore) {
    auto view = makeView();
    view->setBrightnessMult(0.5);
    view->setSolidColor(Color::rgb(0.3, 0.3, 0.3));
    EXPECT_EQ(view->brightnessMult(), 0.5);
    EXPECT_EQ(view->solidColor(), Color::rgb(0.3, 0.3, 0.3));
    EXPECT_EQ(view->displayRequests(), 0);
}

TEST_F(PatternViewTest, AssigningMotionBlurRestartsTheSquareWithOneTimer) {
    auto view = makeView();
    // Assigning motionBlur resets x to 0 whatever it held; three ticks of 15 then give 45.
    view->setMotionBlurX(500);
    view->setPatternType(PatternType::motionBlur);
    EXPECT_EQ(view->motionBlurX(), 0.0);
    const auto first = view->animTimer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isValid());
    EXPECT_EQ(runLoop.validTimers(), 1u);

    tick(3);
    EXPECT_EQ(view->motionBlurX(), 45.0);
    // Reassigning invalidates the old timer and starts a new one, keeping exactly one live timer
    // and putting x back at 0.
    view->setPatternType(PatternType::motionBlur);
    EXPECT_FALSE(first->isValid());
    ASSERT_NE(view->animTimer(), nullptr);
    EXPECT_NE(view->animTimer(), first);
    EXPECT_EQ(runLoop.validTimers(), 1u);
    EXPECT_EQ(view->motionBlurX(), 0.0);
    tick();
    EXPECT_EQ(view->motionBlurX(), 15.0);
}

TEST_F(PatternViewTest, TicksSixtyTimesASecondEachRequestingARedraw) {
    auto view = makeView();
    view->setPatternType(PatternType::motionBlur);
    const int before = view->displayRequests();
    runLoop.advance(1.0);
    EXPECT_EQ(view->displayRequests() - before, 60);
    // 60 ticks of 15 points give 900; 900 + 200 fits in 1920, so there is no turn.
    EXPECT_EQ(view->motionBlurX(), 900.0);
}

TEST_F(PatternViewTest, BouncesOffTheRightEdgeOfAThousandPointView) {
    auto view = makeView(1000, 600);
    view->setPatternType(PatternType::motionBlur);
    tick(53);
    // 53 × 15 = 795; the next step would put the 200-point square at 810 to 1010, so x clamps to
    // 1000 − 200 and the step flips.
    EXPECT_EQ(view->motionBlurX(), 795.0);
    tick(); // 810 + 200 exceeds 1000
    EXPECT_EQ(view->motionBlurX(), 800.0);
    EXPECT_EQ(view->motionBlurDir(), -15.0);
    tick();
    EXPECT_EQ(view->motionBlurX(), 785.0);
}

TEST_F(PatternViewTest, BouncesOffTheLeftEdge) {
    auto view = makeView(1000, 600);
    view->setPatternType(PatternType::motionBlur);
    tick(54 + 53); // to 800, then back down to 5
    // 54 ticks reach 800, and 53 steps back give 800 − 795 = 5; the next step would give −10, so x
    // clamps to 0 and the step turns positive.
    EXPECT_EQ(view->motionBlurX(), 5.0);
    tick();
    EXPECT_EQ(view->motionBlurX(), 0.0);
    EXPECT_EQ(view->motionBlurDir(), 15.0);
    tick();
    EXPECT_EQ(view->motionBlurX(), 15.0);
}

TEST_F(PatternViewTest, StartingWithANegativeStepClampsTheFirstTickToZero) {
    auto view = makeView(1000, 600);
    view->setMotionBlurDir(-15);
    view->setPatternType(PatternType::motionBlur);
    EXPECT_EQ(view->motionBlurDir(), -15.0); // setupTimers keeps the sign
    tick();
    // 0 − 15 is below zero, so the first tick clamps x to 0 and flips the step to +15.
    EXPECT_EQ(view->motionBlurX(), 0.0);
    EXPECT_EQ(view->motionBlurDir(), 15.0);
}

TEST_F(PatternViewTest, OnAHundredPointViewTheSquareAlternates) {
    auto view = makeView(100, 100);
    view->setPatternType(PatternType::motionBlur);
    for (int i = 0; i < 6; ++i) {
        tick();
        // 15 + 200 exceeds 100, so x becomes 100 − 200 = −100 with step −15; −115 then clamps back
        // to 0; this repeats.
        EXPECT_EQ(view->motionBlurX(), i % 2 == 0 ? -100.0 : 0.0) << "tick " << i + 1;
    }
}

TEST_F(PatternViewTest, TheTickReadsTheWidthAfresh) {
    auto view = makeView(1000, 600);
    view->setPatternType(PatternType::motionBlur);
    tick(10); // x = 150
    // The next tick's bound comes from the new width: 165 + 200 > 300 sets x to 300 − 200 = 100.
    view->setFrame({0, 0, 300, 600});
    tick(); // 165 + 200 exceeds 300
    EXPECT_EQ(view->motionBlurX(), 100.0);
}

TEST_F(PatternViewTest, SwitchingAwayStopsTheTimerAndKeepsThePosition) {
    auto view = makeView();
    view->setPatternType(PatternType::motionBlur);
    tick(4);
    const auto timer = view->animTimer();
    view->setPatternType(PatternType::grid);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(view->animTimer(), nullptr);
    EXPECT_EQ(runLoop.validTimers(), 0u);
    // Four ticks left x at 60; with no timer, later ticks leave it there.
    EXPECT_EQ(view->motionBlurX(), 60.0);
    tick(10);
    EXPECT_EQ(view->motionBlurX(), 60.0);
}

TEST_F(PatternViewTest, AReleasedViewsTimerKeepsFiringAndDoesNothing) {
    auto view = makeView();
    view->setPatternType(PatternType::motionBlur);
    std::weak_ptr<PatternView> weak = view;
    const auto timer = view->animTimer();
    view.reset();
    // The timer stays valid and counted after the view is gone; its ticks find no view and change
    // nothing.
    EXPECT_TRUE(weak.expired()); // the timer holds the view weakly
    tick(5);
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(runLoop.validTimers(), 1u);
}

// A tick asks for a redraw of the square's old and new places only (they
// overlap, so one rectangle holds both), also where it turns at an edge and on a
// view narrower than the square; an assignment still redraws the whole view.
struct TickRedrawCase {
    std::string name;
    double width;
    double startX; // where the square is before the tick
    double startDir;
    Rect expected;
};

std::ostream& operator<<(std::ostream& os, const TickRedrawCase& c) {
    return os << c.name;
}

class TickRedraws : public PatternViewTest,
                    public ::testing::WithParamInterface<TickRedrawCase> {};

// The first redraw is the whole view, from the assignment; setMotionBlurX adds none, so the tick's
// rectangle is the second and last.
TEST_P(TickRedraws, CoverTheOldAndNewSquareOnly) {
    const TickRedrawCase& c = GetParam();
    auto view = makeView(c.width, 600);
    headless::RedrawRecorder redraws(view);
    view->setMotionBlurDir(c.startDir);
    view->setPatternType(PatternType::motionBlur);
    ASSERT_EQ(redraws.rects.size(), 1u);
    EXPECT_EQ(redraws.rects[0], (Rect{0, 0, c.width, 600}));

    view->setMotionBlurX(c.startX);
    tick();
    ASSERT_EQ(redraws.rects.size(), 2u);
    EXPECT_EQ(redraws.rects[1], c.expected);
    EXPECT_EQ(view->displayRequests(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    PatternView, TickRedraws,
    ::testing::Values(TickRedrawCase{"rightwards", 1000, 300, 15, {300, 200, 215, 200}},
                      TickRedrawCase{"leftwards", 1000, 300, -15, {285, 200, 215, 200}},
                      TickRedrawCase{"turnsAtTheRightEdge", 1000, 795, 15, {795, 200, 205, 200}},
                      TickRedrawCase{"turnsAtTheLeftEdge", 1000, 5, -15, {0, 200, 205, 200}},
                      TickRedrawCase{"narrowerThanTheSquare", 100, 0, 15, {-100, 200, 300, 200}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kelvaro
