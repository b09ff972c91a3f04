#pragma once

// The chroma key tool: a full-screen pattern window with tracking markers over
// it, a floating control panel, and a brightness and battery overlay. A
// controller lives until the next launch of the tool replaces it.

#include "chroma/chroma_window.h"
#include "patterns/crosshair_view.h"
#include "patterns/pattern_view.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro {

class ChromaKeyWindowController : public std::enable_shared_from_this<ChromaKeyWindowController> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Builds the window, the views and the panel, shows them, applies the stored
    // settings and installs the key handler.
    static std::shared_ptr<ChromaKeyWindowController> create(Platform& platform);

    // Only create() can call this: construction finishes once the controller is shared.
    ChromaKeyWindowController(Passkey, Platform& platform);
    // A replaced controller takes its two windows off screen with it, so that no
    // panel is left whose buttons no longer reach anything.
    ~ChromaKeyWindowController();
    ChromaKeyWindowController(const ChromaKeyWindowController&) = delete;
    ChromaKeyWindowController& operator=(const ChromaKeyWindowController&) = delete;

    const std::shared_ptr<ChromaWindow>& window() const { return window_; }
    // Orders the pattern window to the front and gives it keyboard focus.
    void showWindow();

    // The battery text of the overlay's second line; empty when nothing is known.
    std::string getBatteryStatus();
    void showBrightnessOverlay();
    void setupViews(Rect rect);
    void setupControlPanel();
    void updateSettings();
    void toggleControls();
    void closeTool();

    // Escape toggles the panel, Up and Down step the brightness; the event is
    // consumed for those three and returned unchanged for every other key.
    std::optional<KeyEvent> handleKeyDown(const KeyEvent& event);

    std::shared_ptr<PatternView> patternView;
    std::shared_ptr<CrosshairView> crosshairView;
    std::shared_ptr<Window> controlPanel;
    std::vector<std::shared_ptr<Button>> patternRadios;
    std::shared_ptr<Slider> brightnessSlider;
    std::shared_ptr<TextField> brightnessValueLabel;
    std::shared_ptr<Button> crosshairCheckbox;
    std::shared_ptr<Slider> crosshairColorSlider;
    std::shared_ptr<Slider> crosshairThicknessSlider;
    std::shared_ptr<Slider> crosshairSizeSlider;
    const std::map<std::string, Color> colors;
    std::shared_ptr<TextField> brightnessOverlay;
    std::shared_ptr<Timer> overlayTimer;

private:
    Rect mainScreenFrame() const;
    // A control action that reaches this controller only while it lives.
    std::function<void()> action(void (ChromaKeyWindowController::*operation)());

    Platform& platform_;
    std::shared_ptr<ChromaWindow> window_;
};

} // namespace kelvaro
