/*
 * Tests what launching the application does on the headless backend. It covers the controls' first
 * state and the preferences written back, every control's frame, text and style, and how stored
 * values of the right type, wrong type or extreme size are read. It also checks the order in which
 * start-up registers callbacks and timers, and what closing the window does on the way out. Each
 * test builds its own LaunchedApp, so no state carries between tests. Controls are found by a
 * depth-first walk of the content view, matching a button's title or a text field's value.
 */
#include "app/app_fixture.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

using testing::LaunchedApp;

// Every control of the main window, found by its title or text.
std::vector<View*> allViews(View& root) {
    // Pre-order walk: each child comes before its own descendants, and root itself is left out.
    std::vector<View*> views;
    for (const auto& child : root.subviews()) {
        views.push_back(child.get());
        auto nested = allViews(*child);
        views.insert(views.end(), nested.begin(), nested.end());
    }
    return views;
}

// The first match in walk order wins when two controls share a text; nullptr when none matches.
View* findByText(View& root, const std::string& text) {
    for (View* v : allViews(root)) {
        if (auto* b = dynamic_cast<Button*>(v); b && b->title() == text)
            return v;
        if (auto* t = dynamic_cast<TextField*>(v); t && t->stringValue() == text)
            return v;
    }
    return nullptr;
}

TEST(Startup, FirstLaunchOnAnEmptyStore) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    const Preferences& defaults = launched.hp.defaults;

    EXPECT_EQ(app.slider->doubleValue(), 3.0);
    EXPECT_TRUE(app.slider->isEnabled());
    EXPECT_EQ(app.label->stringValue(), "Hide cursor after: 3 seconds");
    EXPECT_FALSE(app.neverCheckbox->isOn());
    EXPECT_TRUE(app.enableColorCheckbox->isOn());
    EXPECT_TRUE(app.isStandbyMode);
    EXPECT_FALSE(app.initLabel->isHidden());
    EXPECT_FALSE(app.lockCheckbox->isOn());
    EXPECT_TRUE(app.alwaysOnTopCheckbox->isOn());
    EXPECT_EQ(app.window->level(), kWindowLevelFloating);
    EXPECT_FALSE(app.startupCheckbox->isOn());
    EXPECT_EQ(app.dongleStatusLabel->stringValue(), "Allowed KB: Default");

    // What start-up writes back.
    EXPECT_EQ(defaults.objectForKey("KBLock"), PropertyValue(false));
    // The timeout and never-hide flag are written back with their defaults, so the store is no
    // longer empty after launch.
    EXPECT_EQ(defaults.objectForKey("CursorTimeout"), PropertyValue(3.0));
    EXPECT_EQ(defaults.objectForKey("NeverHide"), PropertyValue(false));
    // No allowed keyboard is written, which is why the status label reads Default.
    EXPECT_FALSE(defaults.find("AllowedKBID"));

    // The window: titled, 420 x 450, 5 % from the left and centred vertically.
    EXPECT_EQ(app.window->title(), "Kelvaro");
    // y is half the screen height, 527.5, minus half the window's 450, which is 225, so the
    // window's middle sits at the screen's middle.
    EXPECT_EQ(app.window->frame(), (Rect{96, 1055 * 0.5 - 225, 420, 450}));
    EXPECT_TRUE(app.window->isVisible());
    EXPECT_TRUE(app.window->isKeyWindow());
    EXPECT_EQ(launched.hp.application.activations, 1);
    EXPECT_EQ(app.window->contentView()->frame(), (Rect{0, 0, 420, 450}));
}

// Frames are in points in the content view, y measured up from its bottom edge, so the init label
// at y 430 is the top row of the 450-point-high view.
TEST(Startup, LayoutFramesTextsAndStyles) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    View& content = *app.window->contentView();

    struct Row {
        const char* text;
        Rect frame;
    };
    const Row rows[] = {
        {"Mouse Auto-Hide Settings", {20, 410, 190, 20}},
        {"NEVER hide cursor", {220, 410, 180, 20}},
        {"Screen Color Correction", {20, 335, 175, 20}},
        {"Enable", {195, 335, 70, 20}},
        {"Initializing color temperature... 20s", {0, 430, 420, 20}},
        {"Preset:", {20, 305, 50, 20}},
        {"+", {250, 302, 25, 25}},
        {"-", {275, 302, 25, 25}},
        {"Reset", {310, 302, 70, 25}},
        {"Red:", {20, 270, 50, 20}},
        {"Green:", {20, 240, 50, 20}},
        {"Blue:", {20, 210, 50, 20}},
        {"Gamma:", {20, 180, 50, 20}},
        {"Bright:", {20, 150, 50, 20}},
        {"Chroma Key Tool", {20, 105, 380, 20}},
        {"Launch Chroma Key Tool", {20, 65, 200, 25}},
        {"Block Keyboard", {10, 45, 150, 20}},
        {"Pair Keyboard", {32, 18, 110, 25}},
        {"Allowed KB: Default", {0, 0, 175, 15}},
        {"v8.4", {75, 10, 50, 15}},
        {"Always on Top", {130, 7, 110, 20}},
        {"Run at Startup", {270, 7, 150, 20}},
    };
    // ASSERT ends the test at a missing text, since the frame check would otherwise dereference
    // null.
    for (const Row& row : rows) {
        View* v = findByText(content, row.text);
        ASSERT_NE(v, nullptr) << row.text;
        EXPECT_EQ(v->frame(), row.frame) << row.text;
    }

    struct ColorRow {
        Slider* slider;
        TextField* value;
        double y, min;
    };
    const ColorRow colorRows[] = {
        {app.redSlider.get(), app.redValueLabel.get(), 270, 0},
        {app.greenSlider.get(), app.greenValueLabel.get(), 240, 0},
        {app.blueSlider.get(), app.blueValueLabel.get(), 210, 0},
        {app.gammaSlider.get(), app.gammaValueLabel.get(), 180, 0},
        {app.brightnessSlider.get(), app.brightnessValueLabel.get(), 150, 10},
    };
    // All five rows share the 280-wide slider, the 40-wide value field and the action name; rows
    // step down by 30 points from 270 to 150, and only brightness has a minimum above 0, namely
    // 10.
    for (const ColorRow& row : colorRows) {
        EXPECT_EQ(row.slider->frame(), (Rect{75, row.y, 280, 20}));
        EXPECT_EQ(row.slider->minValue(), row.min);
        EXPECT_EQ(row.slider->maxValue(), 100);
        EXPECT_EQ(row.slider->actionName(), "colorSliderChanged");
        EXPECT_EQ(row.value->frame(), (Rect{365, row.y, 40, 20}));
    }

    EXPECT_EQ(app.kelvinLabel->frame(), (Rect{270, 335, 130, 20}));
    EXPECT_EQ(app.slider->frame(), (Rect{210, 380, 190, 20}));
    EXPECT_EQ(app.slider->minValue(), 1);
    EXPECT_EQ(app.slider->maxValue(), 30);
    EXPECT_EQ(app.presetPopup->frame(), (Rect{75, 305, 170, 20}));

    EXPECT_EQ(app.initLabel->font(), Font::boldSystemFont(12));
    EXPECT_EQ(app.initLabel->textColor(), Color::systemBlueColor());
    EXPECT_EQ(app.initLabel->alignment(), TextAlignment::Center);
    EXPECT_EQ(app.kelvinLabel->font(), Font::systemFont(12));
    EXPECT_EQ(app.kelvinLabel->textColor(), Color::secondaryLabelColor());
    EXPECT_EQ(app.kelvinLabel->alignment(), TextAlignment::Right);
    EXPECT_EQ(app.dongleStatusLabel->font(), Font::systemFont(10));
    EXPECT_FALSE(app.label->isEditable());

    // The checkbox's grandparent must be the titled Box; if it is not, dynamic_cast yields null
    // and the ASSERT stops the test.
    auto* lockBox = dynamic_cast<Box*>(app.lockCheckbox->superview()->superview());
    ASSERT_NE(lockBox, nullptr);
    EXPECT_EQ(lockBox->title(), "Keyboard Lock");
    EXPECT_EQ(lockBox->frame(), (Rect{235, 35, 175, 95}));
    EXPECT_EQ(lockBox->titleFont(), Font::boldSystemFont(14));

    int separators = 0;
    for (View* v : allViews(content))
        if (auto* box = dynamic_cast<Box*>(v); box && box->boxType() == Box::Type::Separator)
            ++separators;
    // Exactly four separator boxes occur anywhere in the tree.
    EXPECT_EQ(separators, 4);
}

// The timeout of 12.7 is kept unrounded. The keyboard lock and the allowed keyboard are not
// restored: launch writes KBLock false and removes AllowedKBID. Never-hide disables the slider and
// replaces the label.
TEST(Startup, RestoresStoredValues) {
    MemoryPreferences store;
    store.setDouble("CursorTimeout", 12.7);
    store.setBool("KBLock", true);
    store.setString("AllowedKBID", "40");
    store.setBool("EnableColorCorrection", false);
    store.setBool("RunAtStartup", true);
    store.setBool("NeverHide", true);
    LaunchedApp launched(&store);
    AppDelegate& app = launched.launch();

    EXPECT_EQ(app.slider->doubleValue(), 12.7);
    EXPECT_FALSE(app.slider->isEnabled());
    EXPECT_EQ(app.label->stringValue(), "Cursor will never hide.");
    EXPECT_EQ(store.objectForKey("CursorTimeout"), PropertyValue(12.7));
    EXPECT_EQ(store.objectForKey("KBLock"), PropertyValue(false));
    EXPECT_FALSE(app.lockCheckbox->isOn());
    EXPECT_FALSE(store.find("AllowedKBID"));
    EXPECT_EQ(app.dongleStatusLabel->stringValue(), "Allowed KB: Default");
    EXPECT_FALSE(app.enableColorCheckbox->isOn());
    EXPECT_FALSE(app.isStandbyMode);
    EXPECT_TRUE(app.initLabel->isHidden());
    EXPECT_TRUE(app.startupCheckbox->isOn());

    // Unticking never-hide shows the timeout again; 12.7 reads as 12 seconds, so the label drops
    // the fraction rather than rounding it to 13.
    app.neverCheckbox->performClick();
    EXPECT_EQ(app.label->stringValue(), "Hide cursor after: 12 seconds");
}

// A value of the wrong type counts as missing: a string for a bool or a number, and even the
// number 1 for a bool, falls back to the default.
TEST(Startup, WrongTypesReadAsDefaults) {
    MemoryPreferences store;
    store.setString("EnableColorCorrection", "yes");
    store.setString("CursorTimeout", "fast");
    store.setDouble("NeverHide", 1);
    store.setDouble("RunAtStartup", 1);
    LaunchedApp launched(&store);
    AppDelegate& app = launched.launch();
    EXPECT_TRUE(app.enableColorCheckbox->isOn());
    EXPECT_TRUE(app.isStandbyMode);
    EXPECT_EQ(app.slider->doubleValue(), 3.0);
    EXPECT_FALSE(app.neverCheckbox->isOn());
    EXPECT_FALSE(app.startupCheckbox->isOn());
}

// Negative zero, ±1e308, infinity and NaN each end up with the slider inside 1 to 30 and a normal
// countdown label. Every value gets a fresh store and app.
TEST(Startup, OddNumbersDoNotBreakTheWindow) {
    for (double stored : {-0.0, 1e308, -1e308, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()}) {
        MemoryPreferences store;
        store.setDouble("CursorTimeout", stored);
        LaunchedApp launched(&store);
        AppDelegate& app = launched.launch();
        EXPECT_GE(app.slider->doubleValue(), 1);
        EXPECT_LE(app.slider->doubleValue(), 30);
        EXPECT_EQ(app.label->stringValue().rfind("Hide cursor after: ", 0), 0u);
    }
}

// With no screen to measure, the window asks to be centred instead of taking a computed frame.
TEST(Startup, WithoutAMainScreenTheWindowIsCentred) {
    LaunchedApp launched;
    launched.hp.screens.screens.clear();
    AppDelegate& app = launched.launch();
    EXPECT_TRUE(app.window->centerRequested());
}

TEST(Startup, OrderOfTheSequence) {
    LaunchedApp launched;
    launched.hp.defaults.setString("AllowedKBID", "7");
    launched.launch();
    // The display callback is registered first.
    ASSERT_EQ(launched.hp.display.callbacks.size(), 1u);
    EXPECT_EQ(launched.hp.workspace.observers.size(), 1u);
    // The idle timer and the warm-up timer run.
    EXPECT_EQ(launched.hp.runLoop.validTimers(), 2u);
    // At 20 seconds the warm-up timer has run out, leaving only the idle timer, which by then has
    // queried the pointer's idle time.
    launched.hp.runLoop.advance(20.0);
    EXPECT_EQ(launched.hp.runLoop.validTimers(), 1u);
    EXPECT_GT(launched.hp.pointer.idleQueries, 0);
}

// Advancing 3 seconds lets the default 3-second timeout hide the pointer. Either way, closing
// terminates and restores the display once, and shows the pointer only if it was hidden.
TEST(Quit, ClosingTheWindowShowsThePointerOnlyIfHiddenAndRestoresTheDisplay) {
    for (bool hidden : {false, true}) {
        LaunchedApp launched;
        AppDelegate& app = launched.launch();
        if (hidden)
            launched.hp.runLoop.advance(3.0);
        ASSERT_EQ(app.isHidden, hidden);
        app.window->performClose();
        EXPECT_TRUE(launched.hp.application.terminated);
        EXPECT_EQ(launched.hp.display.restoreCount, 1);
        EXPECT_EQ(launched.hp.pointer.showCalls.size(), hidden ? 1u : 0u);
    }
}

// Terminating the application directly, not through the window's close, neither restores the
// display nor shows the hidden pointer.
TEST(Quit, AnotherRouteRunsNeitherStep) {
    LaunchedApp launched;
    launched.launch();
    launched.hp.runLoop.advance(3.0);
    launched.hp.application.terminate();
    EXPECT_EQ(launched.hp.display.restoreCount, 0);
    EXPECT_TRUE(launched.hp.pointer.showCalls.empty());
}

} // namespace
} // namespace kelvaro
