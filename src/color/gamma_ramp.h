#pragma once

// The transfer formula as a gamma ramp: the table of one channel that a
// display's hardware looks its output up in. Pure maths; the display methods
// only move the numbers to the server.

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvaro {

// A display's three ramps, red, green and blue, as it holds them.
struct GammaRamps {
    std::vector<std::uint16_t> red, green, blue;
    bool operator==(const GammaRamps&) const = default;
};

// ramp[i] = min + (max - min) * (i / (size - 1))^gamma, clamped to 0..1 and
// scaled to 0..65535 with rounding. A ramp of one entry holds the value at 1.
// Nothing when size is not positive or a value is not finite, or gamma is negative,
// so a bad formula never reaches the display.
std::optional<std::vector<std::uint16_t>> formulaRamp(int size, float min, float max, float gamma);

} // namespace kelvaro
