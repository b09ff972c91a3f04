#pragma once

// The transfer formula as a gamma ramp for one channel of a CRTC.
// Implements: the ramp maths, with no X11 access.
// Does not implement: talking to the server (display.cpp moves the numbers).

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvaro::desktop {

// ramp[i] = min + (max - min) * (i / (size - 1))^gamma, clamped to 0..1 and
// scaled to 0..65535 with rounding. A ramp of one entry holds the value at 1.
// Nothing when size is not positive or a value is not finite, or gamma is negative,
// so a bad formula never reaches the display.
std::optional<std::vector<std::uint16_t>> formulaRamp(int size, float min, float max, float gamma);

} // namespace kelvaro::desktop
