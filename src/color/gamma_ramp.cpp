/*
 * Builds one channel's 16-bit lookup table from a minimum, a maximum and an exponent, refusing bad
 * input before anything is allocated.
 */
#include "color/gamma_ramp.h"

#include <algorithm>
#include <cmath>

namespace kelvaro {

std::optional<std::vector<std::uint16_t>> formulaRamp(int size, float min, float max, float gamma) {
    if (size <= 0 || !std::isfinite(min) || !std::isfinite(max) || !std::isfinite(gamma) ||
        gamma < 0)
        return std::nullopt;
    std::vector<std::uint16_t> ramp(static_cast<std::size_t>(size));
    const double low = min;
    const double high = max;
    for (int i = 0; i < size; ++i) {
        // A single entry uses position 1 to avoid dividing by zero. Size 3, min 0, max 1 and gamma
        // 2 give 0, 16384, 65535.
        const double v = size == 1 ? 1.0 : static_cast<double>(i) / (size - 1);
        const double value = std::clamp(low + (high - low) * std::pow(v, double(gamma)), 0.0, 1.0);
        ramp[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(std::lround(value * 65535.0));
    }
    return ramp;
}

} // namespace kelvaro
