#pragma once

// Desktop backend: keyboard devices.
// Implements: Hid with no manager. Nothing installs the keyboard-removal guard
// at start-up, so the application never asks for one; a caller that does gets
// no manager and the guard stays off.
// Does not implement: removal notices (XInput 2 hierarchy events would carry them).

#include "platform/hid.h"

namespace kelvaro::desktop {

class NoKeyboardDevices : public Hid {
public:
    std::shared_ptr<HidManager> createManager() override { return nullptr; }
};

} // namespace kelvaro::desktop
