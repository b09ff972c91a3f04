#pragma once

// The display transfer formula and the colour-temperature estimate, computed
// from the five slider values.

#include <string>

namespace kelvaro {

struct ColorSettings {
    double red = 100;    // percent gain, 0 to 100
    double green = 100;  // percent gain, 0 to 100
    double blue = 100;   // percent gain, 0 to 100
    double gamma = 50;   // slider position, 0 to 100; 50 is exponent 1.0
    double bright = 100; // percent, 10 to 100
    bool operator==(const ColorSettings&) const = default;
};

// The per-channel maxima and the common exponent, narrowed to single precision
// after computing in double precision. Minima are always 0.
struct TransferFormula {
    float redMax = 1;
    float greenMax = 1;
    float blueMax = 1;
    float gamma = 1;
    bool operator==(const TransferFormula&) const = default;
};

TransferFormula transferFormula(const ColorSettings& settings);
// Slider position to exponent: 0 -> 0.1, 50 -> 1.0, 100 -> 3.0.
float gammaExponent(double sliderValue);
// The estimate in kelvin from the red and blue gains, clamped to 1000..25000.
double temperatureEstimate(double red, double blue);

// A number as the user sees it: truncated toward zero, never rounded.
long long truncated(double value);
// "84%" for 84.7.
std::string percentText(double value);
// "Est. Temp: 3199K".
std::string temperatureText(double red, double blue);

} // namespace kelvaro
