// The idle cursor hider: the timeout slider, "NEVER hide cursor" and the
// 0.1-second idle check.

#include "app/app_delegate.h"
#include "app/preference_keys.h"
#include "color/color_correction.h"
#include "cursor/idle_rule.h"

namespace kelvaro {

void AppDelegate::sliderChanged() {
    const double value = slider->doubleValue();
    label->setStringValue(neverCheckbox->isOn()
                              ? "Cursor will never hide."
                              : "Hide cursor after: " + std::to_string(truncated(value)) +
                                    " seconds");
    platform_.defaults.setDouble(keys::CursorTimeout, value);
    platform_.pointer.setIdleHideDelay(neverCheckbox->isOn() ? std::nullopt
                                                             : std::optional<double>(value));
}

void AppDelegate::checkboxChanged() {
    slider->setEnabled(!neverCheckbox->isOn());
    platform_.defaults.setBool(keys::NeverHide, neverCheckbox->isOn());
    sliderChanged();
}

void AppDelegate::checkIdle() {
    Pointer& pointer = platform_.pointer;
    if (neverCheckbox->isOn()) {
        if (isHidden) {
            pointer.showCursor(platform_.display.mainDisplayID());
            isHidden = false;
        }
        return;
    }
    const double idle =
        pointer.secondsSinceLastEventType(kEventSourceStateCombined, kEventTypeMouseMoved);
    switch (idleTransition(isHidden, idle, slider->doubleValue())) {
    case IdleTransition::Hide:
        // The corner is passed as the window system gives it, without flipping
        // to the display's top-left origin: the bottom-right of the main display.
        if (auto screen = platform_.screens.mainScreen())
            pointer.warpMouseCursorPosition({screen->frame.maxX(), screen->frame.maxY()});
        pointer.setHiddenUntilMouseMoves(true);
        isHidden = true;
        break;
    case IdleTransition::Reveal:
        isHidden = false;
        break;
    case IdleTransition::None:
        break;
    }
}

} // namespace kelvaro
