/*
 * Turns slider values into per-channel maxima and one exponent, maps the gamma slider onto that
 * exponent, estimates a colour temperature from blue over red, and formats values truncated for
 * labels.
 */
#include "color/color_correction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvaro {

TransferFormula transferFormula(const ColorSettings& s) {
    // Brightness scales every channel, so red 80 at brightness 50 gives a maximum of 0.4.
    const double f = s.bright / 100;
    return {static_cast<float>(s.red / 100 * f), static_cast<float>(s.green / 100 * f),
            static_cast<float>(s.blue / 100 * f), gammaExponent(s.gamma)};
}

float gammaExponent(double g) {
    // Two linear pieces meeting at 50: 25 gives 0.55 and 75 gives 2.0.
    const double gamma = g < 50 ? 0.1 + (g / 50) * 0.9 : 1.0 + ((g - 50) / 50) * 2.0;
    return static_cast<float>(gamma);
}

double temperatureEstimate(double red, double blue) {
    // Gains are floored at 1 so the ratio never divides by zero. Red 100 and blue 50 give a ratio
    // of 0.5, so 6500 - 5500 = 1000 K.
    const double r = std::max(red, 1.0);
    const double b = std::max(blue, 1.0);
    const double ratio = b / r;
    double k = ratio < 1.0 ? 6500 - (1.0 - ratio) * 11000 : 6500 + (ratio - 1.0) * 11000;
    return std::max(1000.0, std::min(k, 25000.0));
}

long long truncated(double value) {
    // Slider ranges keep shown values finite and small; anything else shows 0
    // rather than overflowing.
    if (!std::isfinite(value) || std::fabs(value) > 9e18)
        return 0;
    return static_cast<long long>(value);
}

std::string percentText(double value) {
    return std::to_string(truncated(value)) + "%";
}

std::string temperatureText(double red, double blue) {
    return "Est. Temp: " + std::to_string(truncated(temperatureEstimate(red, blue))) + "K";
}

} // namespace kelvaro
