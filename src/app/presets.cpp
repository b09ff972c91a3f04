// Colour presets: the preset menu, the "+", "-" and "Reset" buttons and the
// "Custom" slot.

#include "app/app_delegate.h"

namespace kelvaro {

void AppDelegate::presetChanged() {}
void AppDelegate::resetColors() {}
void AppDelegate::loadPresets(bool) {}
void AppDelegate::saveCustomPreset() {}
void AppDelegate::deleteCustomPreset() {}
void AppDelegate::colorSliderChanged() {}

} // namespace kelvaro
