/*
 * Builds and runs the chroma key tool: a borderless pattern window above the menu bar level, with
 * a marker view laid over the pattern view, plus the control panel that setupControlPanel builds.
 * create() must be the entry point, because the window's back-pointer, the control actions and the
 * key handler all hold the controller weakly and need it to be shared already. Control changes
 * flow through updateSettings(), which pushes the radios and sliders into the two views and writes
 * every value to the preferences.
 */
#include "chroma/chroma_key_window_controller.h"

#include "chroma/chroma_settings.h"
#include "patterns/pattern_titles.h"

#include <algorithm>
#include <cmath>

namespace kelvaro {

namespace {

// Used when the platform knows no main screen.
constexpr Rect kFallbackScreenFrame{0, 0, 800, 600};

// The main-menu level plus one, so the pattern covers the desktop's own bars too.
constexpr int kPatternWindowLevel = kWindowLevelMainMenu + 1;

} // namespace

std::shared_ptr<ChromaKeyWindowController> ChromaKeyWindowController::create(Platform& platform) {
    auto controller = std::make_shared<ChromaKeyWindowController>(Passkey{}, platform);
    // Set before the panel shows the window, so a click on it can reach the controller from the
    // first moment.
    controller->window_->windowController = controller;
    // The views take the screen's size at the window's own origin: a screen away
    // from the primary one's corner would otherwise push the markers off the card.
    const Rect screenFrame = controller->window_->frame();
    controller->setupViews({0, 0, screenFrame.width, screenFrame.height});
    // setupControlPanel binds actions through weak_from_this, which is empty until make_shared has
    // finished, so this cannot move into the constructor.
    controller->setupControlPanel();

    // The handler stays installed for the life of the process; holding the
    // controller weakly lets a replaced controller go, after which every key passes.
    std::weak_ptr<ChromaKeyWindowController> weak = controller;
    platform.application.addLocalKeyDownMonitor(
        [weak](const KeyEvent& event) -> std::optional<KeyEvent> {
            // Once the controller is gone the event is handed back instead of consumed, so the key
            // still reaches the application.
            if (const auto self = weak.lock())
                return self->handleKeyDown(event);
            return event;
        });
    return controller;
}

ChromaKeyWindowController::ChromaKeyWindowController(Passkey, Platform& platform)
    : colors(solidColors().begin(), solidColors().end()), platform_(platform) {
    const Rect screenFrame = mainScreenFrame();
    window_ = std::make_shared<ChromaWindow>(screenFrame, kWindowStyleBorderless);
    window_->setLevel(kPatternWindowLevel);
    window_->setBackgroundColor(Color::blackColor());
    window_->setOpaque(true);
    window_->setHasShadow(false);
    window_->setCollectionBehavior(kCollectionBehaviorFullScreenPrimary |
                                   kCollectionBehaviorCanJoinAllSpaces);
}

// Each window is ordered out only while visible; controlPanel is still empty if setupControlPanel
// never ran.
ChromaKeyWindowController::~ChromaKeyWindowController() {
    if (controlPanel && controlPanel->isVisible())
        controlPanel->orderOut();
    if (window_->isVisible())
        window_->orderOut();
}

Rect ChromaKeyWindowController::mainScreenFrame() const {
    if (const auto screen = platform_.screens.mainScreen())
        return screen->frame;
    return kFallbackScreenFrame;
}

// The returned function holds the controller weakly along with the member pointer, and does
// nothing once the controller has been destroyed.
std::function<void()>
ChromaKeyWindowController::action(void (ChromaKeyWindowController::*operation)()) {
    return [weak = weak_from_this(), operation] {
        if (const auto self = weak.lock())
            ((*self).*operation)();
    };
}

void ChromaKeyWindowController::showWindow() {
    window_->makeKeyAndOrderFront();
}

void ChromaKeyWindowController::setupViews(Rect rect) {
    patternView = std::make_shared<PatternView>(rect, platform_.runLoop);
    patternView->setSolidColor(colors.at("Dark Grey"));
    crosshairView = std::make_shared<CrosshairView>(rect);
    crosshairView->setHidden(true);
    patternView->addSubview(crosshairView);
    window_->setContentView(patternView);
}

void ChromaKeyWindowController::updateSettings() {
    // Falls back to "Dark Grey" when no radio is on, for example when the stored title matched
    // none.
    std::string selectedTitle = "Dark Grey";
    const auto on = std::ranges::find_if(patternRadios, [](const auto& r) { return r->isOn(); });
    if (on != patternRadios.end())
        selectedTitle = (*on)->title();

    const double brightness = brightnessSlider->doubleValue();
    brightnessValueLabel->setStringValue(brightnessText(brightness));
    // The slider's percent becomes a multiplier; for example, 75 gives 0.75.
    patternView->setBrightnessMult(brightness / 100);

    // An unknown title leaves the pattern unchanged, and only choices that carry a solid colour
    // replace the current one.
    if (const auto choice = patternForTitle(selectedTitle)) {
        patternView->setPatternType(choice->type);
        if (choice->solidColor)
            patternView->setSolidColor(*choice->solidColor);
    }
    patternView->setNeedsDisplay(true);

    crosshairView->setHidden(!crosshairCheckbox->isOn());
    crosshairView->markerBrightness = crosshairColorSlider->doubleValue();
    crosshairView->markerThickness = crosshairThicknessSlider->doubleValue();
    crosshairView->markerScale = crosshairSizeSlider->doubleValue();
    crosshairView->setNeedsDisplay(true);

    // All six values are written on every change, whichever control moved.
    Preferences& defaults = platform_.defaults;
    defaults.setString(kLastChromaPattern, selectedTitle);
    defaults.setDouble(kLastChromaBrightness, brightness);
    defaults.setBool(kLastChromaCrosshair, crosshairCheckbox->isOn());
    defaults.setDouble(kLastChromaCrosshairColor, crosshairColorSlider->doubleValue());
    defaults.setDouble(kLastChromaCrosshairThickness, crosshairThicknessSlider->doubleValue());
    defaults.setDouble(kLastChromaCrosshairSize, crosshairSizeSlider->doubleValue());
}

void ChromaKeyWindowController::toggleControls() {
    if (controlPanel->isVisible())
        controlPanel->orderOut();
    else
        controlPanel->makeKeyAndOrderFront();
}

void ChromaKeyWindowController::closeTool() {
    window_->orderOut();
    controlPanel->orderOut();
}

std::optional<KeyEvent> ChromaKeyWindowController::handleKeyDown(const KeyEvent& event) {
    switch (event.keyCode) {
    case kKeyCodeEscape:
        toggleControls();
        return std::nullopt;
    case kKeyCodeUpArrow:
        // Steps of one, clamped to the slider's range of 10 to 100; for example, 99.5 goes to 100
        // and not 100.5.
        brightnessSlider->setDoubleValue(std::min(brightnessSlider->doubleValue() + 1.0, 100.0));
        updateSettings();
        showBrightnessOverlay();
        return std::nullopt;
    case kKeyCodeDownArrow:
        brightnessSlider->setDoubleValue(std::max(brightnessSlider->doubleValue() - 1.0, 10.0));
        updateSettings();
        showBrightnessOverlay();
        return std::nullopt;
    default:
        return event;
    }
}

} // namespace kelvaro
