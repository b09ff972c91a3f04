#pragma once

// The application's root object: it owns the main window and every control in
// it, runs the start-up sequence, and is the target of every main-window action.

#include "platform/platform.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvaro {

class ChromaKeyWindowController;

class AppDelegate {
public:
    explicit AppDelegate(Platform& platform);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Stored members, in declaration order. Controls are filled once by
    // applicationDidFinishLaunching and never cleared.
    std::shared_ptr<Window> window;
    std::shared_ptr<Slider> slider;
    std::shared_ptr<Button> neverCheckbox;
    std::shared_ptr<TextField> label;
    std::shared_ptr<Button> lockCheckbox;
    std::shared_ptr<TextField> dongleStatusLabel;
    std::shared_ptr<Button> pairBtn;
    bool isPairing = false;
    std::shared_ptr<Button> startupCheckbox;
    std::shared_ptr<Button> alwaysOnTopCheckbox;
    std::shared_ptr<EventTap> eventTap;
    std::shared_ptr<HidManager> hidManager;
    std::shared_ptr<Slider> redSlider;
    std::shared_ptr<Slider> greenSlider;
    std::shared_ptr<Slider> blueSlider;
    std::shared_ptr<Slider> gammaSlider;
    std::shared_ptr<Slider> brightnessSlider;
    std::shared_ptr<TextField> redValueLabel;
    std::shared_ptr<TextField> greenValueLabel;
    std::shared_ptr<TextField> blueValueLabel;
    std::shared_ptr<TextField> gammaValueLabel;
    std::shared_ptr<TextField> brightnessValueLabel;
    std::shared_ptr<TextField> kelvinLabel;
    std::shared_ptr<Button> enableColorCheckbox;
    std::shared_ptr<TextField> initLabel;
    bool isStandbyMode = false;
    const std::vector<std::string> builtInPresets{"Normal (Default)",
                                                  "Incandescent (3200K)",
                                                  "Fluorescent (4000K)",
                                                  "Daylight (5600K)",
                                                  "Cloudy (6500K)",
                                                  "ZAVU",
                                                  "Custom"};
    std::shared_ptr<PopUpButton> presetPopup;
    std::shared_ptr<Timer> timer;
    bool isHidden = false;
    std::shared_ptr<ChromaKeyWindowController> chromaVC;

    // Start-up and quit.
    void applicationDidFinishLaunching();
    // Closing the last window: shows the pointer if this app hid it, restores
    // the displays' own colour settings, and answers true.
    bool applicationShouldTerminateAfterLastWindowClosed();

    // Reapplication and warm-up.
    void reapplyColorCorrection();
    void displayReconfigurationCallback(DisplayID display, std::uint32_t flags);

    // Idle cursor hider.
    void sliderChanged();
    void checkboxChanged();
    void checkIdle();

    // Window options.
    void alwaysOnTopCheckboxChanged();
    void startupCheckboxChanged();

    // Colour presets and correction.
    void presetChanged();
    void resetColors();
    void loadPresets(bool selectCurrent = false);
    void saveCustomPreset();
    void deleteCustomPreset();
    void colorSliderChanged();
    void enableColorCheckboxChanged();
    void applyColorCorrection();

    // Chroma key tool.
    void launchChromaKey();

    // Keyboard lock and pairing.
    void lockCheckboxChanged();
    void startPairing();
    bool createEventTap();
    void setupHIDManager();
    // The pairing capture, run on the main queue with the keyboard type of the
    // key-down that completes a pairing.
    void completePairing(std::int64_t keyboardType);

    Platform& platform() { return platform_; }

private:
    void buildMainWindow();
    void startWarmUp();
    // Has the tap hold the keyboards exactly while the block is on or a pairing
    // waits for a key; with neither, no key waits on Kelvaro.
    void updateKeyboardHold();

    Platform& platform_;
    int warmUpCountdown_ = 0;
};

} // namespace kelvaro
