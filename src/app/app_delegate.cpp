/*
 * Builds and drives the main window: the constructor registers the quit decision with the platform
 * application, and applicationDidFinishLaunching registers the display callback, builds every
 * control through buildMainWindow, applies the stored cursor, preset and colour settings, and then
 * starts the idle timer. Each control's action calls an AppDelegate member through a small wrapper
 * that captures this, so the delegate must outlive its window, its timer and the callbacks it
 * registers. Preferences are read through platform_.defaults. The keyboard pairing and the block
 * are reset at each launch, not restored. Closing the last window shows a hidden cursor and
 * restores the display colours before the app quits.
 */
#include "app/app_delegate.h"

#include "app/preference_keys.h"
#include "color/color_correction.h"

#include <algorithm>

namespace kelvaro {

namespace {

// Comes from the build's KELVARO_VERSION definition and is shown as "v" followed by this text near
// the bottom of the window.
constexpr const char* kVersion = KELVARO_VERSION;

// Builds a plain, uneditable, borderless label with a clear background, 20 points high, at x and y
// with width w; the colour rows use it for their names and value readouts.
std::shared_ptr<TextField> makeLabel(const std::string& text, double x, double y, double w) {
    auto label = TextField::labelWithString(text);
    label->setFrame({x, y, w, 20});
    label->setEditable(false);
    label->setBordered(false);
    label->setBackgroundColor(Color::clearColor());
    return label;
}

// Builds a bold label at the given frame and font size; the section headings and the warm-up
// notice use it.
std::shared_ptr<TextField> boldLabel(const std::string& text, Rect frame, double size) {
    auto label = TextField::labelWithString(text);
    label->setFrame(frame);
    label->setFont(Font::boldSystemFont(size));
    return label;
}

std::shared_ptr<Box> separator(Rect frame) {
    return std::make_shared<Box>(frame, Box::Type::Separator);
}

} // namespace

// The quit query is registered here, before launch, so it is in place even if
// applicationDidFinishLaunching never runs; the lambda captures this.
AppDelegate::AppDelegate(Platform& platform) : platform_(platform) {
    platform_.application.setShouldTerminateAfterLastWindowClosed(
        [this] { return applicationShouldTerminateAfterLastWindowClosed(); });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    Preferences& defaults = platform_.defaults;

    platform_.display.registerReconfigurationCallback(
        [this](DisplayID display, std::uint32_t flags) {
            displayReconfigurationCallback(display, flags);
        });
    // The pairing is forgotten at every launch, so no keyboard type from an earlier run stays
    // paired until the user pairs again.
    defaults.removeObjectForKey(keys::AllowedKBID);

    buildMainWindow();

    // Runs after buildMainWindow, so the handlers find their controls; each handler is called once
    // as if its control had just changed, so the values loaded into the controls take effect at
    // launch.
    checkboxChanged();
    loadPresets(false);
    // A missing key, or a saved name that is no longer among the popup's titles, falls back to
    // "ZAVU".
    const std::string saved = defaults.stringForKey(keys::SavedPreset).value_or("ZAVU");
    const auto titles = presetPopup->itemTitles();
    presetPopup->selectItemWithTitle(
        std::find(titles.begin(), titles.end(), saved) != titles.end() ? saved : "ZAVU");
    presetChanged();

    // The warm-up starts only when colour correction is enabled in the store.
    if (colorCorrectionEnabled(defaults))
        startWarmUp();

    // After the machine wakes, the colour correction is applied again.
    platform_.workspace.addWakeObserver([this] { reapplyColorCorrection(); });
    // A repeating 0.1-second timer calls checkIdle ten times a second for as long as the returned
    // timer is kept in this member.
    timer = platform_.runLoop.scheduledTimer(0.1, true, [this](Timer&) { checkIdle(); });
}

void AppDelegate::buildMainWindow() {
    Preferences& defaults = platform_.defaults;
    // Turns a member-function pointer into a no-argument callback bound to this delegate, so each
    // control's action runs that member on this object.
    auto action = [this](void (AppDelegate::*method)()) {
        return [this, method] { (this->*method)(); };
    };

    window = std::make_shared<Window>(Rect{100, 100, 420, 450}, kWindowStyleTitled |
                                                                    kWindowStyleClosable |
                                                                    kWindowStyleMiniaturizable);
    window->setTitle("Kelvaro");
    if (auto screen = platform_.screens.mainScreen()) {
        const Rect v = screen->visibleFrame;
        // Puts the window's left edge 5% of the visible width in from the left of the visible
        // frame, and its middle at the vertical middle, since 225 is half the 450-point height; a
        // 1440 x 900 visible frame at the origin gives (72, 225).
        window->setFrameOrigin({v.minX() + v.width * 0.05, v.minY() + v.height * 0.5 - 225});
    } else {
        window->center();
    }

    auto content = std::make_shared<View>(Rect{100, 100, 420, 450});

    // A timeout of zero is taken as 3 seconds; the label and the slider, whose range is 1 to 30,
    // both start from the resulting value.
    double timeout = defaults.doubleForKey(keys::CursorTimeout);
    if (timeout == 0)
        timeout = 3.0;
    const bool neverHide = defaults.boolForKey(keys::NeverHide);

    // Mouse auto-hide.
    content->addSubview(boldLabel("Mouse Auto-Hide Settings", {20, 410, 190, 20}, 14));
    neverCheckbox = Button::checkbox("NEVER hide cursor", "checkboxChanged",
                                     action(&AppDelegate::checkboxChanged));
    neverCheckbox->setFrame({220, 410, 180, 20});
    neverCheckbox->setState(neverHide ? kOn : kOff);
    content->addSubview(neverCheckbox);
    label = TextField::labelWithString("Hide cursor after: " + std::to_string(truncated(timeout)) +
                                       " seconds");
    label->setFrame({20, 380, 185, 20});
    content->addSubview(label);
    slider = std::make_shared<Slider>(timeout, 1, 30);
    slider->setAction("sliderChanged", action(&AppDelegate::sliderChanged));
    slider->setFrame({210, 380, 190, 20});
    content->addSubview(slider);
    content->addSubview(separator({20, 365, 380, 1}));

    // Screen colour correction.
    content->addSubview(boldLabel("Screen Color Correction", {20, 335, 175, 20}, 14));
    enableColorCheckbox = Button::checkbox("Enable", "enableColorCheckboxChanged",
                                           action(&AppDelegate::enableColorCheckboxChanged));
    enableColorCheckbox->setFrame({195, 335, 70, 20});
    enableColorCheckbox->setState(colorCorrectionEnabled(defaults) ? kOn : kOff);
    content->addSubview(enableColorCheckbox);

    // Spans the full 420-point width at the top, centred, and starts hidden.
    initLabel = boldLabel("Initializing color temperature... 20s", {0, 430, 420, 20}, 12);
    initLabel->setTextColor(Color::systemBlueColor());
    initLabel->setAlignment(TextAlignment::Center);
    initLabel->setDrawsBackground(false);
    initLabel->setWantsLayer(true);
    initLabel->setHidden(true);
    content->addSubview(initLabel);

    kelvinLabel = TextField::labelWithString("Est. Temp: 6500K");
    kelvinLabel->setFrame({270, 335, 130, 20});
    kelvinLabel->setFont(Font::systemFont(12));
    kelvinLabel->setTextColor(Color::secondaryLabelColor());
    kelvinLabel->setAlignment(TextAlignment::Right);
    content->addSubview(kelvinLabel);

    auto presetLabel = TextField::labelWithString("Preset:");
    presetLabel->setFrame({20, 305, 50, 20});
    content->addSubview(presetLabel);
    presetPopup = std::make_shared<PopUpButton>(Rect{75, 305, 170, 20});
    presetPopup->setAction("presetChanged", action(&AppDelegate::presetChanged));
    content->addSubview(presetPopup);

    // Each entry gives a button's title, frame, action name and member, so the loop below builds
    // all three preset buttons the same way.
    struct Command {
        const char* title;
        Rect frame;
        const char* name;
        void (AppDelegate::*method)();
    };
    const Command presetButtons[] = {
        {"+", {250, 302, 25, 25}, "saveCustomPreset", &AppDelegate::saveCustomPreset},
        {"-", {275, 302, 25, 25}, "deleteCustomPreset", &AppDelegate::deleteCustomPreset},
        {"Reset", {310, 302, 70, 25}, "resetColors", &AppDelegate::resetColors},
    };
    for (const Command& c : presetButtons) {
        auto button = Button::push(c.title, c.name, action(c.method));
        button->setFrame(c.frame);
        content->addSubview(button);
    }

    // slider and valueLabel point at the delegate's own members, so the loop stores each new
    // control in its field; value is both the slider's starting value and the readout's first
    // text.
    struct ColorRow {
        const char* name;
        double y;
        std::shared_ptr<Slider>* slider;
        double min;
        double value;
        std::shared_ptr<TextField>* valueLabel;
    };
    // Every slider tops out at 100; Gamma starts at 50, and Bright starts at 100 and cannot go
    // below 10.
    const ColorRow rows[] = {
        {"Red:", 270, &redSlider, 0, 100, &redValueLabel},
        {"Green:", 240, &greenSlider, 0, 100, &greenValueLabel},
        {"Blue:", 210, &blueSlider, 0, 100, &blueValueLabel},
        {"Gamma:", 180, &gammaSlider, 0, 50, &gammaValueLabel},
        {"Bright:", 150, &brightnessSlider, 10, 100, &brightnessValueLabel},
    };
    for (const ColorRow& row : rows) {
        content->addSubview(makeLabel(row.name, 20, row.y, 50));
        *row.slider = std::make_shared<Slider>(row.value, row.min, 100);
        (*row.slider)->setAction("colorSliderChanged", action(&AppDelegate::colorSliderChanged));
        (*row.slider)->setFrame({75, row.y, 280, 20});
        content->addSubview(*row.slider);
        *row.valueLabel = makeLabel(percentText(row.value), 365, row.y, 40);
        content->addSubview(*row.valueLabel);
    }

    content->addSubview(separator({20, 140, 380, 1}));
    content->addSubview(separator({225, 30, 1, 95}));

    // Chroma key tool.
    content->addSubview(boldLabel("Chroma Key Tool", {20, 105, 380, 20}, 14));
    auto launch = Button::push("Launch Chroma Key Tool", "launchChromaKey",
                               action(&AppDelegate::launchChromaKey));
    launch->setFrame({20, 65, 200, 25});
    content->addSubview(launch);

    // Keyboard lock.
    auto lockBox = std::make_shared<Box>(Rect{235, 35, 175, 95}, Box::Type::Primary);
    lockBox->setTitle("Keyboard Lock");
    lockBox->setTitleFont(Font::boldSystemFont(14));
    lockCheckbox = Button::checkbox("Block Keyboard", "lockCheckboxChanged",
                                    action(&AppDelegate::lockCheckboxChanged));
    lockCheckbox->setFrame({10, 45, 150, 20});
    // The block is switched off both in the store and on the box each time the window is built, so
    // a block saved earlier does not carry over into this launch.
    defaults.setBool(keys::KBLock, false);
    lockCheckbox->setState(kOff);
    lockBox->contentView()->addSubview(lockCheckbox);
    pairBtn = Button::push("Pair Keyboard", "startPairing", action(&AppDelegate::startPairing));
    pairBtn->setFrame({32, 18, 110, 25});
    lockBox->contentView()->addSubview(pairBtn);
    dongleStatusLabel = TextField::labelWithString("Allowed KB: Default");
    dongleStatusLabel->setFrame({0, 0, 175, 15});
    dongleStatusLabel->setFont(Font::systemFont(10));
    dongleStatusLabel->setTextColor(Color::secondaryLabelColor());
    dongleStatusLabel->setAlignment(TextAlignment::Center);
    lockBox->contentView()->addSubview(dongleStatusLabel);
    content->addSubview(lockBox);

    // Window options.
    content->addSubview(separator({20, 30, 380, 1}));
    auto version = TextField::labelWithString(std::string("v") + kVersion);
    version->setFrame({75, 10, 50, 15});
    version->setFont(Font::systemFont(11));
    version->setTextColor(Color::tertiaryLabelColor());
    content->addSubview(version);
    alwaysOnTopCheckbox = Button::checkbox("Always on Top", "alwaysOnTopCheckboxChanged",
                                           action(&AppDelegate::alwaysOnTopCheckboxChanged));
    alwaysOnTopCheckbox->setFrame({130, 7, 110, 20});
    // Always on Top starts checked and the window is made floating to match, without reading any
    // stored choice.
    alwaysOnTopCheckbox->setState(kOn);
    window->setLevel(kWindowLevelFloating);
    content->addSubview(alwaysOnTopCheckbox);
    startupCheckbox = Button::checkbox("Run at Startup", "startupCheckboxChanged",
                                       action(&AppDelegate::startupCheckboxChanged));
    startupCheckbox->setFrame({270, 7, 150, 20});
    // Run at Startup is the only window option read back from the store.
    startupCheckbox->setState(defaults.boolForKey(keys::RunAtStartup) ? kOn : kOff);
    content->addSubview(startupCheckbox);

    window->setContentView(content);
    window->makeKeyAndOrderFront();
    platform_.application.activateIgnoringOtherApps(true);
}

// Shows the cursor first if it is hidden, so the user is not left without one, then restores the
// display's colour settings; returning true lets the app quit.
bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    if (isHidden)
        platform_.pointer.showCursor(platform_.display.mainDisplayID());
    platform_.display.restoreColorSyncSettings();
    return true;
}

} // namespace kelvaro
