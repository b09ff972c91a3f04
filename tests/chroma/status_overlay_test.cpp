/*
 * Drives a launched controller with arrow-key presses and checks the status box that shows
 * brightness and battery: its text runs, frame, styling, place in the pattern view and its
 * show-then-fade timing. SetUp installs a process report of a discharging battery at 95% with 5:12
 * left, which each test uses unless it sets its own output. Time moves only through
 * hp.runLoop.advance. The box stays up for 1.5 seconds after the last press, then fades for 0.5
 * seconds, and the fade's completion hides it. Started fades are logged in
 * hp.application.animationDurations.
 */
#include "chroma/chroma_fixture.h"

namespace kelvaro {
namespace {

class StatusOverlayTest : public ChromaFixture {
protected:
    void SetUp() override {
        // The battery line carries percentage, state and time left, which the box is expected to
        // render as "95% - 5:12 left".
        hp.processes.output = "Now drawing from 'Battery Power'\n"
                              " -InternalBattery-0 (id=4653155)\t95%; discharging; 5:12 "
                              "remaining present: true\n";
    }

    // Fully shown, fading (alpha already animated to 0) or hidden.
    static bool fullyShown(const TextField& overlay) {
        // A fading box already has alpha 0 while not yet hidden, so only the pair of checks tells
        // the opaque, visible state apart.
        return !overlay.isHidden() && overlay.alphaValue() == 1.0;
    }
};

TEST_F(StatusOverlayTest, ShowsBrightnessAndBatteryInACentredBox) {
    auto c = launch();
    // From 56, one down-arrow press gives the 55% expected in the first run.
    c->brightnessSlider->setDoubleValueFromUser(56);
    hp.application.typeKeyDown(kKeyCodeDownArrow);

    ASSERT_TRUE(c->brightnessOverlay);
    const TextField& overlay = *c->brightnessOverlay;
    const Font big = Font::systemFont(72, Font::Weight::Bold);
    // A large brightness figure, then a smaller newline-led run with the escaped glyph, percentage
    // and time left taken from the SetUp report.
    const std::vector<TextRun> expected{
        {"55%", big, Color::whiteColor()},
        {"\n\xF0\x9F\x94\x8B 95% - 5:12 left", Font::systemFont(20, Font::Weight::Medium),
         Color::lightGrayColor()},
    };
    EXPECT_EQ(overlay.attributedStringValue(), expected);
    // A 360 by 150 box centred on the main screen: 780 + 180 and 465 + 75 put its centre at 960,
    // 540.
    EXPECT_EQ(overlay.frame(), (Rect{780, 465, 360, 150}));
    EXPECT_EQ(overlay.superview(), c->patternView.get());
    // As the last subview, the box is drawn over the pattern view's other subviews.
    EXPECT_EQ(c->patternView->subviews().back(), c->brightnessOverlay) << "above the markers";
    EXPECT_EQ(overlay.backgroundColor(), Color::rgb(0, 0, 0, 0.6));
    EXPECT_TRUE(overlay.drawsBackground());
    EXPECT_FALSE(overlay.isBordered());
    EXPECT_FALSE(overlay.isEditable());
    EXPECT_TRUE(overlay.wantsLayer());
    EXPECT_EQ(overlay.cornerRadius(), 20);
    EXPECT_EQ(overlay.font(), big);
    EXPECT_EQ(overlay.textColor(), Color::whiteColor());
    EXPECT_EQ(overlay.alignment(), TextAlignment::Center);
    EXPECT_TRUE(fullyShown(overlay));

    // One press runs the battery command exactly once, with the pmset arguments that report
    // battery state.
    ASSERT_EQ(hp.processes.calls.size(), 1u);
    EXPECT_EQ(hp.processes.calls[0].first, "/usr/bin/pmset");
    EXPECT_EQ(hp.processes.calls[0].second, (std::vector<std::string>{"-g", "batt"}));
}

TEST_F(StatusOverlayTest, WithoutABatteryOnlyTheBrightnessShows) {
    // Covers a command with no output and a report on mains power with no battery line; each
    // iteration launches its own controller.
    for (const auto& output : {std::optional<std::string>(),
                               std::optional<std::string>("Now drawing from 'AC Power'\n")}) {
        hp.processes.output = output;
        auto c = launch();
        // Up from the starting 100 stays at 100%, and with no battery the text is a single run.
        hp.application.typeKeyDown(kKeyCodeUpArrow);
        ASSERT_TRUE(c->brightnessOverlay);
        EXPECT_EQ(c->brightnessOverlay->attributedStringValue(),
                  (std::vector<TextRun>{
                      {"100%", Font::systemFont(72, Font::Weight::Bold), Color::whiteColor()}}));
    }
}

TEST_F(StatusOverlayTest, WithoutAMainScreenTheBoxIsCentredOn800By600) {
    // With no screens the box centres on 800 by 600: (800 − 360) / 2 = 220 and (600 − 150) / 2 =
    // 225.
    hp.screens.screens.clear();
    auto c = launch();
    hp.application.typeKeyDown(kKeyCodeUpArrow);
    EXPECT_EQ(c->brightnessOverlay->frame(), (Rect{220, 225, 360, 150}));
}

TEST_F(StatusOverlayTest, TheBoxIsCreatedOnceAndReused) {
    auto c = launch();
    hp.application.typeKeyDown(kKeyCodeDownArrow);
    const auto first = c->brightnessOverlay;
    // Three seconds passes both the wait and the fade, so the box is hidden before the second
    // press.
    hp.runLoop.advance(3);
    hp.application.typeKeyDown(kKeyCodeDownArrow);
    // The same box is shown again, not replaced.
    EXPECT_EQ(c->brightnessOverlay, first);
    EXPECT_TRUE(fullyShown(*first));
    // Two down presses from 100 give 98%; the battery line comes from a second command run.
    EXPECT_EQ(first->stringValue(), "98%\n\xF0\x9F\x94\x8B 95% - 5:12 left");
    // Still two subviews, so the second press added no view.
    EXPECT_EQ(c->patternView->subviews().size(), 2u);
    EXPECT_EQ(hp.processes.calls.size(), 2u) << "the command runs once per press";
}

TEST_F(StatusOverlayTest, StaysUntilOnePointFiveSecondsAfterTheLastPressThenFades) {
    auto c = launch();
    // Presses at t = 0, 0.5 and 1.0; each press restarts the 1.5-second wait.
    for (int press = 0; press < 3; ++press) {
        hp.application.typeKeyDown(kKeyCodeDownArrow);
        hp.runLoop.advance(0.5);
        EXPECT_TRUE(fullyShown(*c->brightnessOverlay)) << "press " << press;
    }
    // Last press at t = 1.0; now t = 1.5.
    hp.runLoop.advance(0.99);
    // t = 2.49, just short of 1.0 + 1.5, so no fade has begun.
    EXPECT_TRUE(fullyShown(*c->brightnessOverlay));
    EXPECT_TRUE(hp.application.animationDurations.empty());

    hp.runLoop.advance(0.02); // t = 2.51: fading
    // One fade of 0.5 seconds; alpha reads 0 at once while the view stays unhidden until
    // completion.
    EXPECT_EQ(hp.application.animationDurations, std::vector<double>{0.5});
    EXPECT_EQ(c->brightnessOverlay->alphaValue(), 0.0);
    EXPECT_FALSE(c->brightnessOverlay->isHidden());

    hp.runLoop.advance(0.5); // t = 3.01: the fade has completed
    // The fade ends at 2.5 + 0.5 = 3.0; the count stays at one, so hiding starts no second fade.
    EXPECT_TRUE(c->brightnessOverlay->isHidden());
    EXPECT_EQ(hp.application.animationDurations.size(), 1u);
}

TEST_F(StatusOverlayTest, APressDuringTheFadeIsStillHiddenByThatFade) {
    auto c = launch();
    hp.application.typeKeyDown(kKeyCodeUpArrow);
    hp.runLoop.advance(1.7); // fading since t = 1.5, ends at 2.0

    hp.application.typeKeyDown(kKeyCodeDownArrow);
    EXPECT_TRUE(fullyShown(*c->brightnessOverlay)) << "shown again at once";

    hp.runLoop.advance(0.35); // t = 2.05: the earlier fade's completion hides it
    // The fade begun before the press at t = 1.7 still hides the box when it completes at t = 2.0.
    EXPECT_TRUE(c->brightnessOverlay->isHidden());

    hp.runLoop.advance(1.2); // t = 3.25: the new timer starts its own fade
    // 1.7 + 1.5 = 3.2, so the second press's timer has started its own fade by t = 3.25.
    EXPECT_EQ(hp.application.animationDurations.size(), 2u);
    hp.runLoop.advance(0.5);
    // That fade ends at 3.7, before t = 3.75.
    EXPECT_TRUE(c->brightnessOverlay->isHidden());
}

TEST_F(StatusOverlayTest, APendingTimerDoesNothingOnceTheControllerIsGone) {
    auto c = launch();
    hp.application.typeKeyDown(kKeyCodeUpArrow);
    // The copy taken before the reset keeps the box reachable once the controller is destroyed.
    const auto overlay = c->brightnessOverlay;
    c.reset();
    // The wait and fade both elapse, yet no fade starts and the box stays up.
    hp.runLoop.advance(3);
    EXPECT_TRUE(hp.application.animationDurations.empty());
    EXPECT_TRUE(fullyShown(*overlay));
}

} // namespace
} // namespace kelvaro
