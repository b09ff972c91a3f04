/*
 * Drives the chroma key tool through the headless platform and checks its two windows, its key
 * handling and the settings it keeps in the defaults store. A test launches a controller, then
 * acts as a user would by typing keys, clicking buttons and moving sliders. It then reads back
 * window visibility, the pattern view and the stored values. The four ToolStates sum up whether
 * the pattern window and the control panel are visible, and one table checks each listed move
 * between them. Later tests cover what remains when a launch replaces an earlier controller, or
 * when the controller is gone while its controls live on.
 */
#include "chroma/chroma_fixture.h"

#include <functional>
#include <set>

namespace kelvaro {
namespace {

// Adds a view of the headless application's on-screen windows as raw pointers, so a test can
// compare the whole set with the controller's two windows regardless of order.
class ChromaKeyWindowControllerTest : public ChromaFixture {
protected:
    // Built fresh on each call, so it reflects the application at the moment of the check.
    std::set<Window*> onScreen() const {
        std::set<Window*> windows;
        for (const auto& w : hp.application.onScreen)
            windows.insert(w.get());
        return windows;
    }
};

// The four combinations of pattern window and control panel visibility; stateOf maps the two flags
// onto them.
enum class ToolState { Shown, ControlsHidden, Closed, PanelOnly };

// Names for failure traces; the final return is reached only for a value outside the enum.
const char* stateName(ToolState s) {
    switch (s) {
    case ToolState::Shown:
        return "Shown";
    case ToolState::ControlsHidden:
        return "Controls hidden";
    case ToolState::Closed:
        return "Closed";
    case ToolState::PanelOnly:
        return "Panel only";
    }
    return "?";
}

// Uses isVisible alone, so a miniaturized window counts as not visible, exactly like a hidden one,
// as the Escape test relies on.
ToolState stateOf(const ChromaKeyWindowController& c) {
    const bool pattern = c.window()->isVisible();
    const bool panel = c.controlPanel->isVisible();
    if (pattern)
        return panel ? ToolState::Shown : ToolState::ControlsHidden;
    return panel ? ToolState::PanelOnly : ToolState::Closed;
}

// Launch leaves exactly two windows on screen, and the pattern window, not the panel, becomes key.
TEST_F(ChromaKeyWindowControllerTest, LaunchShowsThePatternWindowWithFocusAndThePanelAboveIt) {
    auto c = launch();
    EXPECT_EQ(stateOf(*c), ToolState::Shown);
    EXPECT_EQ(hp.application.keyWindow(), c->window().get());
    EXPECT_EQ(onScreen(), (std::set<Window*>{c->window().get(), c->controlPanel.get()}));
    // Above the pattern window both as its child and by level.
    EXPECT_EQ(c->controlPanel->parentWindow(), c->window().get());
    // The panel is kept above in two ways at once: its parent is the pattern window and its level
    // is higher, 26 over 25.
    EXPECT_GT(c->controlPanel->level(), c->window()->level());

    // The window's frame covers the whole default screen, and patternView is its content view with
    // crosshairView as its one subview over the same area.
    const ChromaWindow& w = *c->window();
    EXPECT_EQ(w.frame(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(w.styleMask(), 0u);
    EXPECT_EQ(w.level(), 25);
    EXPECT_EQ(w.collectionBehavior(), 129u);
    EXPECT_EQ(w.backgroundColor(), Color::blackColor());
    EXPECT_TRUE(w.isOpaque());
    EXPECT_FALSE(w.hasShadow());
    EXPECT_TRUE(w.canBecomeKeyWindow());
    EXPECT_TRUE(w.canBecomeMainWindow());
    EXPECT_EQ(w.contentView(), c->patternView);
    ASSERT_EQ(c->patternView->subviews().size(), 1u);
    EXPECT_EQ(c->patternView->subviews()[0], c->crosshairView);
    EXPECT_EQ(c->crosshairView->frame(), (Rect{0, 0, 1920, 1080}));
}

// Each screen entry holds two rects; the window takes the first, 1024 high, not the 1000 high
// second. The views sit at the window's origin, not the screen's, so a screen at x 1920 and y -120
// still puts the markers inside the card.
TEST_F(ChromaKeyWindowControllerTest, OnAScreenBesideThePrimaryTheMarkersStayOnTheCard) {
    hp.screens.screens = {{{1920, -120, 1280, 1024}, {1920, -120, 1280, 1000}}};
    auto c = launch();
    EXPECT_EQ(c->window()->frame(), (Rect{1920, -120, 1280, 1024}));
    EXPECT_EQ(c->patternView->frame(), (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(c->crosshairView->frame(), (Rect{0, 0, 1280, 1024}));
}

// With no screen at all the window falls back to an 800 by 600 frame at the origin, and the
// pattern view follows it.
TEST_F(ChromaKeyWindowControllerTest, WithoutAMainScreenTheWindowTakes800By600) {
    hp.screens.screens.clear();
    auto c = launch();
    EXPECT_EQ(c->window()->frame(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(c->patternView->frame(), (Rect{0, 0, 800, 600}));
}

// Each transition starts from a fresh launch and reaches its start state by replaying a fixed
// path, so no row inherits state from the one before.
TEST_F(ChromaKeyWindowControllerTest, StateTableFollowsEscapeTheButtonsAndClicks) {
    using Event = std::function<void(ChromaKeyWindowController&)>;
    // typeKeyDown returns false when a handler consumes the key and true when it reaches a window,
    // as the pass-through test shows.
    const auto escape = [this](ChromaKeyWindowController&) {
        EXPECT_FALSE(hp.application.typeKeyDown(kKeyCodeEscape)) << "Escape must be consumed";
    };
    // button() finds controls by their exact title, so a changed title shows up here as a failed
    // lookup.
    const auto hide = [](ChromaKeyWindowController& c) {
        button(c, "Hide Controls (Press ESC to return)")->performClick();
    };
    const auto exit = [](ChromaKeyWindowController& c) { button(c, "Exit")->performClick(); };
    // A mouse down on the pattern window: per the table it brings hidden controls back and leaves
    // a fully shown tool as it is.
    const auto click = [](ChromaKeyWindowController& c) { c.window()->mouseDown(); };

    // How each state is reached from a fresh launch.
    const auto reach = [&](ToolState s, ChromaKeyWindowController& c) {
        // PanelOnly has no single event of its own; Exit closes both windows and the Escape after
        // it shows the panel alone.
        switch (s) {
        case ToolState::Shown:
            break;
        case ToolState::ControlsHidden:
            escape(c);
            break;
        case ToolState::Closed:
            exit(c);
            break;
        case ToolState::PanelOnly:
            exit(c);
            escape(c);
            break;
        }
    };

    struct Transition {
        ToolState from;
        const char* event;
        Event apply;
        ToolState to;
    };
    // In Closed only Escape is listed, as the buttons sit on the hidden panel; from PanelOnly
    // either button or Escape closes the tool.
    const Transition table[] = {
        {ToolState::Shown, "Escape", escape, ToolState::ControlsHidden},
        {ToolState::Shown, "Hide button", hide, ToolState::ControlsHidden},
        {ToolState::Shown, "Exit button", exit, ToolState::Closed},
        {ToolState::Shown, "click", click, ToolState::Shown},
        {ToolState::ControlsHidden, "Escape", escape, ToolState::Shown},
        {ToolState::ControlsHidden, "click", click, ToolState::Shown},
        {ToolState::Closed, "Escape", escape, ToolState::PanelOnly},
        {ToolState::PanelOnly, "Escape", escape, ToolState::Closed},
        {ToolState::PanelOnly, "Hide button", hide, ToolState::Closed},
        {ToolState::PanelOnly, "Exit button", exit, ToolState::Closed},
    };
    for (const Transition& t : table) {
        // Labels every failure in this iteration with the start state and the event.
        SCOPED_TRACE(std::string(stateName(t.from)) + " + " + t.event);
        auto c = launch();
        reach(t.from, *c);
        // ASSERT returns from the whole test body, so a broken reach path ends the test here
        // instead of reporting a misleading transition or running later rows.
        ASSERT_EQ(stateOf(*c), t.from);
        t.apply(*c);
        EXPECT_EQ(stateOf(*c), t.to) << "got " << stateName(stateOf(*c));
    }
}

// A window manager can iconify the panel (the pattern window goes with it) or
// the pattern window alone; one Escape brings the whole tool back.
TEST_F(ChromaKeyWindowControllerTest, EscapeBringsAnIconifiedToolBack) {
    struct Case {
        const char* name;
        bool panelHidden; // Escape pressed once before
        bool iconifyPanel;
    };
    const Case cases[] = {
        {"panel and pattern iconified", false, true},
        {"pattern iconified, controls hidden", true, false},
    };
    // Both cases miniaturize the pattern window; in the first the panel is miniaturized too, in
    // the second it was already hidden by an earlier Escape.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = launch();
        if (k.panelHidden)
            hp.application.typeKeyDown(kKeyCodeEscape);
        c->window()->setMiniaturized(true);
        if (k.iconifyPanel)
            c->controlPanel->setMiniaturized(true);
        // Neither window may be visible before Escape, so the check covers recovery from nothing
        // shown.
        ASSERT_FALSE(c->window()->isVisible());
        ASSERT_FALSE(c->controlPanel->isVisible());
        // One Escape must unminiaturize the pattern window, show the panel again and leave the
        // panel as key window.
        EXPECT_FALSE(hp.application.typeKeyDown(kKeyCodeEscape));
        EXPECT_EQ(stateOf(*c), ToolState::Shown) << "got " << stateName(stateOf(*c));
        EXPECT_FALSE(c->window()->isMiniaturized());
        EXPECT_TRUE(c->controlPanel->isKeyWindow());
    }
}

// Even with nothing stored, launch writes all six settings with their defaults, and the store must
// equal this dictionary with no other keys.
TEST_F(ChromaKeyWindowControllerTest, FirstLaunchWithAnEmptyStore) {
    auto c = launch();
    EXPECT_EQ(radiosOn(*c), std::vector<std::string>{"Dark Grey"});
    EXPECT_EQ(c->patternView->patternType(), PatternType::solid);
    EXPECT_EQ(c->patternView->solidColor(), Color::rgb(0.3, 0.3, 0.3));
    EXPECT_DOUBLE_EQ(c->patternView->brightnessMult(), 1.0);
    EXPECT_DOUBLE_EQ(c->brightnessSlider->doubleValue(), 100);
    EXPECT_EQ(c->brightnessValueLabel->stringValue(), "100%");
    EXPECT_FALSE(c->crosshairCheckbox->isOn());
    EXPECT_TRUE(c->crosshairView->isHidden());
    EXPECT_DOUBLE_EQ(c->crosshairColorSlider->doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(c->crosshairThicknessSlider->doubleValue(), 12.0);
    EXPECT_DOUBLE_EQ(c->crosshairSizeSlider->doubleValue(), 1.0);

    const PropertyDictionary expected{
        {"lastChromaPattern", "Dark Grey"},     {"lastChromaBrightness", 100.0},
        {"lastChromaCrosshair", false},         {"lastChromaCrosshairColor", 1.0},
        {"lastChromaCrosshairThickness", 12.0}, {"lastChromaCrosshairSize", 1.0},
    };
    EXPECT_EQ(hp.defaults.values(), expected);
}

// The first controller lives only inside the block, so its settings reach the second launch
// through the store alone.
TEST_F(ChromaKeyWindowControllerTest, RelaunchRestoresWhatWasLeft) {
    {
        auto first = launch();
        radio(*first, "PLUGE")->performClick();
        // Sliders are moved with setDoubleValueFromUser, which goes through the slider's action as
        // a user drag does.
        first->brightnessSlider->setDoubleValueFromUser(42);
        first->crosshairCheckbox->performClick();
        first->crosshairColorSlider->setDoubleValueFromUser(0.25);
        first->crosshairThicknessSlider->setDoubleValueFromUser(30);
        first->crosshairSizeSlider->setDoubleValueFromUser(2.5);
    }
    auto c = launch();
    EXPECT_EQ(radiosOn(*c), std::vector<std::string>{"PLUGE"});
    EXPECT_EQ(c->patternView->patternType(), PatternType::pluge);
    EXPECT_DOUBLE_EQ(c->brightnessSlider->doubleValue(), 42);
    EXPECT_EQ(c->brightnessValueLabel->stringValue(), "42%");
    // The pattern view gets the slider value as a fraction: 42 becomes 0.42.
    EXPECT_DOUBLE_EQ(c->patternView->brightnessMult(), 0.42);
    EXPECT_TRUE(c->crosshairCheckbox->isOn());
    EXPECT_FALSE(c->crosshairView->isHidden());
    EXPECT_DOUBLE_EQ(c->crosshairColorSlider->doubleValue(), 0.25);
    EXPECT_DOUBLE_EQ(c->crosshairThicknessSlider->doubleValue(), 30);
    EXPECT_DOUBLE_EQ(c->crosshairSizeSlider->doubleValue(), 2.5);
    // The crosshair view takes the three marker sliders' values unchanged.
    EXPECT_DOUBLE_EQ(c->crosshairView->markerBrightness, 0.25);
    EXPECT_DOUBLE_EQ(c->crosshairView->markerThickness, 30);
    EXPECT_DOUBLE_EQ(c->crosshairView->markerScale, 2.5);
}

// Each stored value is unusable in a different way: an unknown title, a negative brightness and
// values of the wrong type. Each falls back to its default rather than being converted or clamped,
// so "0.5" does not become 0.5 and -5 gives 100, not the slider's minimum of 10.
TEST_F(ChromaKeyWindowControllerTest, UnusableStoredValuesFallBack) {
    hp.defaults.setString("lastChromaPattern", "Magenta");
    hp.defaults.setDouble("lastChromaBrightness", -5);
    hp.defaults.setString("lastChromaCrosshairColor", "0.5");
    hp.defaults.setBool("lastChromaCrosshairThickness", true);
    hp.defaults.setObject("lastChromaCrosshairSize", PropertyArray{2.0});

    auto c = launch();
    // The unknown title leaves every radio off, yet the pattern still falls back to Dark Grey and
    // that title is written back to the store.
    EXPECT_TRUE(radiosOn(*c).empty()) << "no radio has the stored title";
    EXPECT_EQ(c->patternView->patternType(), PatternType::solid);
    EXPECT_EQ(c->patternView->solidColor(), Color::rgb(0.3, 0.3, 0.3));
    EXPECT_DOUBLE_EQ(c->brightnessSlider->doubleValue(), 100);
    EXPECT_DOUBLE_EQ(c->crosshairColorSlider->doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(c->crosshairThicknessSlider->doubleValue(), 12.0);
    EXPECT_DOUBLE_EQ(c->crosshairSizeSlider->doubleValue(), 1.0);
    ASSERT_TRUE(stored("lastChromaPattern"));
    EXPECT_EQ(stored("lastChromaPattern")->asString(), "Dark Grey");

    // Because the title was rewritten, the next launch selects the Dark Grey radio.
    auto next = launch();
    EXPECT_EQ(radiosOn(*next), std::vector<std::string>{"Dark Grey"});
}

TEST_F(ChromaKeyWindowControllerTest, EveryRadioSelectsItsPatternExclusively) {
    struct Choice {
        const char* title;
        PatternType type;
        std::optional<Color> color;
    };
    const Choice table[] = {
        {"White", PatternType::solid, Color::rgb(1, 1, 1)},
        {"Dark Grey", PatternType::solid, Color::rgb(0.3, 0.3, 0.3)},
        {"Light Grey", PatternType::solid, Color::rgb(0.7, 0.7, 0.7)},
        {"Red", PatternType::solid, Color::rgb(1, 0, 0)},
        {"Green", PatternType::solid, Color::rgb(0, 1, 0)},
        {"Blue", PatternType::solid, Color::rgb(0, 0, 1)},
        {"SMPTE 100% Bars", PatternType::smpte, {}},
        {"SMPTE 70% Bars", PatternType::smpte70, {}},
        {"PLUGE", PatternType::pluge, {}},
        {"Grayscale Ramp", PatternType::grayscale, {}},
        {"Color Gradient", PatternType::colorGradient, {}},
        {"Alignment Grid", PatternType::grid, {}},
        {"Circle Hatch", PatternType::circleHatch, {}},
        {"Safe Area Guides", PatternType::safeArea, {}},
        {"Focus Star", PatternType::focusStar, {}},
        {"VFX Tracking Markers", PatternType::vfx, {}},
        {"Checkerboard", PatternType::checkerboard, {}},
        {"Motion Blur Test", PatternType::motionBlur, {}},
        {"Focus: Pixel Grid", PatternType::pixelGrid, {}},
        {"Focus: Line Pairs", PatternType::linePairs, {}},
        {"ISO Resolution Chart", PatternType::isoResolution, {}},
    };
    auto c = launch();
    // The table must list every radio in the panel's own order, since row i is compared with
    // patternRadios[i].
    ASSERT_EQ(c->patternRadios.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const Choice& choice = table[i];
        SCOPED_TRACE(choice.title);
        EXPECT_EQ(c->patternRadios[i]->title(), choice.title) << "panel order";
        // Redraw count before the click; the click must request at least one more display of the
        // pattern view.
        const int redraws = c->patternView->displayRequests();
        radio(*c, choice.title)->performClick();
        // The radios act as one group: after each click only the clicked one is on.
        EXPECT_EQ(radiosOn(*c), std::vector<std::string>{choice.title});
        EXPECT_EQ(c->patternView->patternType(), choice.type);
        // Only the solid entries carry a colour; for other patterns solidColor is not checked.
        if (choice.color) {
            EXPECT_EQ(c->patternView->solidColor(), *choice.color);
        }
        EXPECT_GT(c->patternView->displayRequests(), redraws);
        EXPECT_EQ(stored("lastChromaPattern")->asString(), choice.title);
    }
}

TEST_F(ChromaKeyWindowControllerTest, BrightnessSliderTruncatesItsLabelAndScalesThePattern) {
    auto c = launch();
    c->brightnessSlider->setDoubleValueFromUser(37.6);
    // The label drops the fraction, 37.6 showing as "37%", while the pattern gets 0.376 and the
    // store keeps 37.6 unrounded.
    EXPECT_EQ(c->brightnessValueLabel->stringValue(), "37%");
    EXPECT_DOUBLE_EQ(c->patternView->brightnessMult(), 0.376);
    EXPECT_DOUBLE_EQ(stored("lastChromaBrightness")->asNumber(), 37.6);
    // A slider move leaves brightnessOverlay unset; in these tests only an arrow key press creates
    // it.
    EXPECT_FALSE(c->brightnessOverlay) << "dragging the slider shows no overlay";
}

TEST_F(ChromaKeyWindowControllerTest, ArrowKeysStepTheBrightnessAndStopAtTheLimits) {
    auto c = launch();
    struct Step {
        double from;
        int key;
        double to;
    };
    // Each press moves by one and clamps to the slider's 10 to 100 range: 99.5 up gives 100, not
    // 100.5, and 10.5 down gives 10, not 9.5; at a limit the value stays put.
    const Step table[] = {
        {55, kKeyCodeUpArrow, 56},   {55, kKeyCodeDownArrow, 54},   {99.5, kKeyCodeUpArrow, 100},
        {100, kKeyCodeUpArrow, 100}, {10.5, kKeyCodeDownArrow, 10}, {10, kKeyCodeDownArrow, 10},
    };
    for (const Step& s : table) {
        SCOPED_TRACE(std::to_string(s.from) + (s.key == kKeyCodeUpArrow ? " up" : " down"));
        c->brightnessSlider->setDoubleValueFromUser(s.from);
        // Removed so that the press has to write it again, also at a limit.
        hp.defaults.removeObjectForKey("lastChromaBrightness");
        // The overlay from the previous press is hidden, so each press must show it again.
        if (c->brightnessOverlay)
            c->brightnessOverlay->setHidden(true);

        EXPECT_FALSE(hp.application.typeKeyDown(s.key)) << "arrow keys are consumed";
        EXPECT_DOUBLE_EQ(c->brightnessSlider->doubleValue(), s.to);
        EXPECT_DOUBLE_EQ(c->patternView->brightnessMult(), s.to / 100);
        ASSERT_TRUE(stored("lastChromaBrightness"));
        EXPECT_DOUBLE_EQ(stored("lastChromaBrightness")->asNumber(), s.to);
        ASSERT_TRUE(c->brightnessOverlay);
        EXPECT_FALSE(c->brightnessOverlay->isHidden());
    }
}

// The arrow keys change brightness even after Exit has hidden both windows, and the state stays
// Closed.
TEST_F(ChromaKeyWindowControllerTest, ArrowKeysActInEveryState) {
    auto c = launch();
    button(*c, "Exit")->performClick();
    hp.application.typeKeyDown(kKeyCodeDownArrow);
    EXPECT_DOUBLE_EQ(c->brightnessSlider->doubleValue(), 99);
    EXPECT_EQ(stateOf(*c), ToolState::Closed);
}

// With the panel as key window, Tab, Return, key code 0 and the left and right arrows pass through
// and are recorded as reaching a window, leaving state and brightness unchanged.
TEST_F(ChromaKeyWindowControllerTest, OtherKeysReachTheFocusedWindowUnchanged) {
    auto c = launch();
    c->controlPanel->makeKeyAndOrderFront();
    for (int key : {kKeyCodeTab, kKeyCodeReturn, 0, kKeyCodeLeftArrow, kKeyCodeRightArrow}) {
        EXPECT_TRUE(hp.application.typeKeyDown(key)) << key;
        EXPECT_EQ(hp.application.keysReachingWindows.back().keyCode, key);
    }
    EXPECT_EQ(stateOf(*c), ToolState::Shown);
    EXPECT_DOUBLE_EQ(c->brightnessSlider->doubleValue(), 100);
}

TEST_F(ChromaKeyWindowControllerTest, AfterASecondLaunchTheFirstHandlerPassesEveryKey) {
    auto first = launch();
    std::weak_ptr<ChromaKeyWindowController> firstWeak = first;
    auto second = launch();
    // The expired weak pointer proves nothing else keeps the first controller alive, so its key
    // handler now runs with its controller gone.
    first.reset(); // the new launch replaces the one the application holds
    ASSERT_TRUE(firstWeak.expired());

    // The first handler runs first; had it consumed Escape, the second would
    // never see it and its panel would stay.
    EXPECT_FALSE(hp.application.typeKeyDown(kKeyCodeEscape));
    EXPECT_EQ(stateOf(*second), ToolState::ControlsHidden);
    // Up at 100 stays 100 and down then gives 99, not 98, so each press is applied once, by the
    // second controller alone.
    hp.application.typeKeyDown(kKeyCodeUpArrow);
    EXPECT_DOUBLE_EQ(second->brightnessSlider->doubleValue(), 100);
    hp.application.typeKeyDown(kKeyCodeDownArrow);
    EXPECT_DOUBLE_EQ(second->brightnessSlider->doubleValue(), 99);

    // With both controllers gone, every key, Escape and the arrows included, reaches the windows.
    second.reset();
    for (int key : {kKeyCodeEscape, kKeyCodeUpArrow, kKeyCodeDownArrow, kKeyCodeTab})
        EXPECT_TRUE(hp.application.typeKeyDown(key)) << key;
}

TEST_F(ChromaKeyWindowControllerTest, AReplacedControllerLeavesNoDeadPanelOnScreen) {
    auto first = launch();
    button(*first, "Exit")->performClick();
    // Leaves the old tool in PanelOnly, where its panel alone is visible.
    hp.application.typeKeyDown(kKeyCodeEscape); // Panel only: the main window is reachable
    auto oldPanel = first->controlPanel;
    ASSERT_TRUE(oldPanel->isVisible());

    auto second = launch();
    first.reset();
    // Dropping the first controller hides its panel, so the screen holds only the second tool's
    // two windows.
    EXPECT_FALSE(oldPanel->isVisible());
    EXPECT_EQ(onScreen(), (std::set<Window*>{second->window().get(), second->controlPanel.get()}));
}

// The test keeps the Exit button and the slider after the controller is freed; using them then
// must not write the brightness back to the store.
TEST_F(ChromaKeyWindowControllerTest, ControlsDoNothingOnceTheControllerIsGone) {
    auto c = launch();
    auto exitButton = button(*c, "Exit");
    auto slider = c->brightnessSlider;
    c.reset();
    hp.defaults.removeObjectForKey("lastChromaBrightness");
    exitButton->performClick();
    slider->setDoubleValueFromUser(50);
    EXPECT_FALSE(stored("lastChromaBrightness"));
}

} // namespace
} // namespace kelvaro
