// Applying the colour correction and the "Enable" box.

#include "app/app_delegate.h"
#include "app/preference_keys.h"
#include "color/color_correction.h"

namespace kelvaro {

// The five slider values drive both the percentage and kelvin labels and the display ramps, so
// labels and display always show the same settings; in standby the function returns before reading
// anything, so neither the labels nor the display change.
void AppDelegate::applyColorCorrection() {
    if (isStandbyMode)
        return;

    const ColorSettings s{redSlider->doubleValue(), greenSlider->doubleValue(),
                          blueSlider->doubleValue(), gammaSlider->doubleValue(),
                          brightnessSlider->doubleValue()};
    redValueLabel->setStringValue(percentText(s.red));
    greenValueLabel->setStringValue(percentText(s.green));
    blueValueLabel->setStringValue(percentText(s.blue));
    gammaValueLabel->setStringValue(percentText(s.gamma));
    brightnessValueLabel->setStringValue(percentText(s.bright));
    kelvinLabel->setStringValue(temperatureText(s.red, s.blue));

    Display& display = platform_.display;
    if (!enableColorCheckbox->isOn()) {
        // With the box off, every channel gets minimum 0, maximum 1 and gamma 1, a straight ramp;
        // the sliders keep their values for when the box is turned back on.
        display.setDisplayTransferByFormula(display.mainDisplayID(), 0, 1, 1, 0, 1, 1, 0, 1, 1);
        return;
    }
    const TransferFormula f = transferFormula(s);
    // Only the maxima differ per channel; all three channels share the one gamma from
    // transferFormula.
    display.setDisplayTransferByFormula(display.mainDisplayID(), 0, f.redMax, f.gamma, 0,
                                        f.greenMax, f.gamma, 0, f.blueMax, f.gamma);
}

void AppDelegate::enableColorCheckboxChanged() {
    // The stored value is written before the display is changed, so it matches the box even when
    // standby skips the apply.
    platform_.defaults.setBool(keys::EnableColorCorrection, enableColorCheckbox->isOn());
    applyColorCorrection();
}

} // namespace kelvaro
