// The brightness and battery overlay shown after each arrow-key brightness step.

#include "chroma/battery_status.h"
#include "chroma/chroma_key_window_controller.h"
#include "chroma/chroma_settings.h"

namespace kelvaro {

namespace {

// The overlay's size in points; it is centred on the main screen's frame when it is built.
constexpr double kOverlayWidth = 360;
constexpr double kOverlayHeight = 150;
// The overlay stays fully opaque for the hold time before the fade starts.
constexpr double kOverlayHoldSeconds = 1.5;
constexpr double kOverlayFadeSeconds = 0.5;

const Font kBrightnessFont = Font::systemFont(72, Font::Weight::Bold);
const Font kBatteryFont = Font::systemFont(20, Font::Weight::Medium);

} // namespace

// The process runner answers the pmset question. An empty battery text leaves the battery line out
// of the overlay.
std::string ChromaKeyWindowController::getBatteryStatus() {
    return batteryTextFromOutput(platform_.processes.run("/usr/bin/pmset", {"-g", "batt"}));
}

void ChromaKeyWindowController::showBrightnessOverlay() {
    // Built lazily on the first show and reused afterwards. Its frame is set only then, so it
    // keeps the screen size it was created with.
    if (!brightnessOverlay) {
        auto overlay = TextField::labelWithString("");
        overlay->setDrawsBackground(true);
        overlay->setBackgroundColor(Color::rgb(0, 0, 0, 0.6));
        overlay->setBordered(false);
        overlay->setWantsLayer(true);
        overlay->setCornerRadius(20);
        overlay->setFont(kBrightnessFont);
        overlay->setTextColor(Color::whiteColor());
        overlay->setAlignment(TextAlignment::Center);
        const Rect screen = mainScreenFrame();
        overlay->setFrame({(screen.width - kOverlayWidth) / 2, (screen.height - kOverlayHeight) / 2,
                           kOverlayWidth, kOverlayHeight});
        if (const auto& content = window_->contentView())
            content->addSubview(overlay);
        brightnessOverlay = overlay;
    }

    std::vector<TextRun> text{
        {brightnessText(brightnessSlider->doubleValue()), kBrightnessFont, Color::whiteColor()}};
    if (const std::string battery = getBatteryStatus(); !battery.empty())
        text.push_back({"\n\U0001F50B " + battery, kBatteryFont, Color::lightGrayColor()});
    brightnessOverlay->setAttributedStringValue(std::move(text));
    brightnessOverlay->setAlphaValue(1.0);
    brightnessOverlay->setHidden(false);

    // Cancelling the previous timer restarts the hold on every step, so quick presses keep the
    // overlay up.
    if (overlayTimer)
        overlayTimer->invalidate();
    // A fade already under way is not cancelled: its completion still hides the
    // overlay, even when a press has just shown it again.
    overlayTimer = platform_.runLoop.scheduledTimer(
        kOverlayHoldSeconds, false, [weak = weak_from_this()](Timer&) {
            // The weak pointer keeps a pending timer from holding the controller alive; if the
            // controller is gone, nothing runs.
            const auto self = weak.lock();
            if (!self)
                return;
            self->platform_.application.runAnimationGroup(
                kOverlayFadeSeconds, [&] { self->brightnessOverlay->setAlphaValue(0); },
                [weak] {
                    // The completion locks the weak pointer itself, separately from the timer
                    // callback.
                    if (const auto controller = weak.lock())
                        controller->brightnessOverlay->setHidden(true);
                });
        });
}

} // namespace kelvaro
