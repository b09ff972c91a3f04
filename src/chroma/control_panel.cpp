// The floating control panel of the chroma key tool.

#include "chroma/chroma_key_window_controller.h"
#include "chroma/chroma_settings.h"
#include "chroma/gradient_view.h"
#include "chroma/thickness_indicator_view.h"
#include "patterns/pattern_titles.h"

#include <iterator>

namespace kelvaro {

namespace {

// The panel's frame is 820 by 350 at 50,50; the content view repeats the same size.
constexpr Rect kPanelContentRect{50, 50, 820, 350};
// One level above the pattern window, so the panel stays over it.
constexpr int kPanelLevel = kWindowLevelMainMenu + 2;

// Where each radio sits, in panel order: one column per group (six solid
// colours, then three columns of five patterns), 30 points apart.
// clang-format off
constexpr Point kRadioPlaces[] = {
    {20, 240}, {20, 210}, {20, 180}, {20, 150}, {20, 120}, {20, 90},
    {220, 240}, {220, 210}, {220, 180}, {220, 150}, {220, 120},
    {420, 240}, {420, 210}, {420, 180}, {420, 150}, {420, 120},
    {620, 240}, {620, 210}, {620, 180}, {620, 150}, {620, 120},
};
// clang-format on

std::shared_ptr<TextField> label(const std::string& text, Rect frame) {
    auto field = TextField::labelWithString(text);
    field->setFrame(frame);
    return field;
}

std::shared_ptr<Box> separator(Rect frame) {
    return std::make_shared<Box>(frame, Box::Type::Separator);
}

// A stored marker value counts only when it is a number.
double storedNumber(const Preferences& defaults, const std::string& key, double fallback) {
    const auto value = defaults.objectForKey(key);
    return value && value->isNumber() ? value->asNumber() : fallback;
}

} // namespace

// Builds each control with its action bound through action(), restores each one from the stored
// settings, then shows both windows and calls updateSettings, which applies the restored state to
// the views and writes it back.
void ChromaKeyWindowController::setupControlPanel() {
    const Preferences& defaults = platform_.defaults;

    controlPanel =
        std::make_shared<Window>(kPanelContentRect, kWindowStyleTitled | kWindowStyleUtility, true);
    controlPanel->setTitle("Chroma Key Controls");
    controlPanel->setFloatingPanel(true);
    controlPanel->setLevel(kPanelLevel);

    // Filled first and installed as the content view only once complete.
    auto content = std::make_shared<View>(Rect{0, 0, 820, 350});

    // Both buttons call through the weak action, so a press after the controller is replaced does
    // nothing.
    auto exitButton =
        Button::push("Exit", "closeTool", action(&ChromaKeyWindowController::closeTool));
    exitButton->setFrame({20, 310, 80, 25});
    content->addSubview(exitButton);
    auto hideButton = Button::push("Hide Controls (Press ESC to return)", "toggleControls",
                                   action(&ChromaKeyWindowController::toggleControls));
    hideButton->setFrame({110, 310, 250, 25});
    content->addSubview(hideButton);
    content->addSubview(label("Solid Colors:", {20, 270, 180, 20}));
    content->addSubview(label("Classic Patterns:", {220, 270, 180, 20}));
    content->addSubview(label("Geometry & Align:", {420, 270, 180, 20}));
    content->addSubview(label("Display Tests:", {620, 270, 180, 20}));

    // The stored title picks the radio that starts on; it defaults to "Dark Grey".
    const std::string storedTitle = defaults.stringForKey(kLastChromaPattern).value_or("Dark Grey");
    const std::vector<std::string>& titles = patternTitlesInPanelOrder();
    // Radios are made for as many titles as there are places, at most 21; if the stored title
    // matches none, no radio starts on and updateSettings falls back to "Dark Grey".
    for (size_t i = 0; i < titles.size() && i < std::size(kRadioPlaces); ++i) {
        auto radio = Button::radio(titles[i], "updateSettings",
                                   action(&ChromaKeyWindowController::updateSettings));
        radio->setFrame({kRadioPlaces[i].x, kRadioPlaces[i].y, 200, 20});
        if (storedTitle == titles[i])
            radio->setState(kOn);
        content->addSubview(radio);
        // patternRadios keeps panel order, and updateSettings takes the first radio in it that is
        // on.
        patternRadios.push_back(radio);
    }

    const double storedBrightness = defaults.doubleForKey(kLastChromaBrightness);
    const bool storedMarkers = defaults.boolForKey(kLastChromaCrosshair);

    content->addSubview(separator({20, 65, 780, 1}));
    content->addSubview(label("Brightness:", {20, 20, 70, 20}));
    // A stored brightness that is not above 0 starts the slider at 100, inside its range of 10 to
    // 100.
    brightnessSlider =
        std::make_shared<Slider>(storedBrightness > 0 ? storedBrightness : 100.0, 10.0, 100.0);
    brightnessSlider->setAction("updateSettings",
                                action(&ChromaKeyWindowController::updateSettings));
    brightnessSlider->setFrame({90, 20, 120, 20});
    content->addSubview(brightnessSlider);
    brightnessValueLabel =
        label(brightnessText(brightnessSlider->doubleValue()), {215, 20, 40, 20});
    content->addSubview(brightnessValueLabel);

    content->addSubview(separator({260, 10, 1, 50}));
    crosshairCheckbox = Button::checkbox("Show Tracking Markers", "updateSettings",
                                         action(&ChromaKeyWindowController::updateSettings));
    crosshairCheckbox->setState(storedMarkers ? kOn : kOff);
    crosshairCheckbox->setFrame({280, 40, 200, 20});
    content->addSubview(crosshairCheckbox);

    content->addSubview(label("Color:", {280, 20, 40, 20}));
    crosshairColorSlider =
        std::make_shared<Slider>(storedNumber(defaults, kLastChromaCrosshairColor, 1.0), 0.0, 1.0);
    crosshairColorSlider->setAction("updateSettings",
                                    action(&ChromaKeyWindowController::updateSettings));
    crosshairColorSlider->setFrame({325, 20, 120, 20});
    content->addSubview(crosshairColorSlider);
    content->addSubview(std::make_shared<GradientView>(Rect{330, 13, 110, 6}));

    content->addSubview(label("Thick:", {460, 20, 45, 20}));
    crosshairThicknessSlider = std::make_shared<Slider>(
        storedNumber(defaults, kLastChromaCrosshairThickness, 12.0), 2.0, 40.0);
    crosshairThicknessSlider->setAction("updateSettings",
                                        action(&ChromaKeyWindowController::updateSettings));
    crosshairThicknessSlider->setFrame({510, 20, 100, 20});
    content->addSubview(crosshairThicknessSlider);
    content->addSubview(std::make_shared<ThicknessIndicatorView>(Rect{510, 13, 100, 6}));

    content->addSubview(label("Size:", {630, 20, 35, 20}));
    crosshairSizeSlider =
        std::make_shared<Slider>(storedNumber(defaults, kLastChromaCrosshairSize, 1.0), 0.1, 3.0);
    crosshairSizeSlider->setAction("updateSettings",
                                   action(&ChromaKeyWindowController::updateSettings));
    crosshairSizeSlider->setFrame({670, 20, 100, 20});
    content->addSubview(crosshairSizeSlider);

    controlPanel->setContentView(content);
    window_->addChildWindowAbove(controlPanel);
    // The pattern window comes forward first, so the panel, ordered second, ends up in front with
    // keyboard focus.
    window_->makeKeyAndOrderFront();
    controlPanel->makeKeyAndOrderFront();
    // Runs once with the restored values, so the views match the panel and the preferences are
    // rewritten from it.
    updateSettings();
}

} // namespace kelvaro
