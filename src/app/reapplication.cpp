// Keeping the correction in force: the start-up warm-up, display
// reconfiguration notices and wake from sleep.

#include "app/app_delegate.h"
#include "app/preference_keys.h"

namespace kelvaro {

namespace {
constexpr double kReapplyDelay = 2.0;
constexpr int kWarmUpSeconds = 20;

std::string countdownText(int seconds) {
    return "Initializing color temperature... " + std::to_string(seconds) + "s";
}
} // namespace

void AppDelegate::startWarmUp() {
    isStandbyMode = true;
    initLabel->setHidden(false);
    initLabel->setStringValue(countdownText(kWarmUpSeconds));
    warmUpCountdown_ = kWarmUpSeconds;
    platform_.runLoop.scheduledTimer(1.0, true, [this](Timer& warmUp) {
        --warmUpCountdown_;
        if (warmUpCountdown_ > 0) {
            initLabel->setStringValue(countdownText(warmUpCountdown_));
            return;
        }
        warmUp.invalidate();
        isStandbyMode = false;
        initLabel->setHidden(true);
        applyColorCorrection();
    });
}

// May run outside the main thread's event handling: it only reads the store
// and hands everything else to the main queue.
void AppDelegate::displayReconfigurationCallback(DisplayID, std::uint32_t) {
    if (colorCorrectionEnabled(platform_.defaults) && initLabel)
        platform_.runLoop.async([this] { initLabel->setHidden(false); });
    platform_.runLoop.asyncAfter(kReapplyDelay, [this] {
        applyColorCorrection();
        if (initLabel)
            initLabel->setHidden(true);
    });
}

void AppDelegate::reapplyColorCorrection() {
    platform_.runLoop.asyncAfter(kReapplyDelay, [this] { applyColorCorrection(); });
}

} // namespace kelvaro
