#include "chroma/chroma_settings.h"

#include <cmath>
#include <utility>

namespace kelvaro {

std::string brightnessText(double percent) {
    if (!std::isfinite(percent))
        percent = 0;
    return std::to_string(static_cast<long long>(std::trunc(percent))) + "%";
}

std::map<std::string, Color> solidColors() {
    return {
        {"Green", Color::rgb(0.0, 1.0, 0.0)},     {"Blue", Color::rgb(0.0, 0.0, 1.0)},
        {"Red", Color::rgb(1.0, 0.0, 0.0)},       {"White", Color::rgb(1.0, 1.0, 1.0)},
        {"Dark Grey", Color::rgb(0.3, 0.3, 0.3)}, {"Light Grey", Color::rgb(0.7, 0.7, 0.7)},
    };
}

std::optional<PatternType> patternTypeForTitle(const std::string& title) {
    // Tested in this order; matching is exact.
    static const std::pair<const char*, PatternType> table[] = {
        {"SMPTE 100% Bars", PatternType::smpte},
        {"SMPTE 70% Bars", PatternType::smpte70},
        {"PLUGE", PatternType::pluge},
        {"Grayscale Ramp", PatternType::grayscale},
        {"Color Gradient", PatternType::colorGradient},
        {"Alignment Grid", PatternType::grid},
        {"Circle Hatch", PatternType::circleHatch},
        {"Safe Area Guides", PatternType::safeArea},
        {"Focus Star", PatternType::focusStar},
        {"VFX Tracking Markers", PatternType::vfx},
        {"Checkerboard", PatternType::checkerboard},
        {"Motion Blur Test", PatternType::motionBlur},
        {"Focus: Pixel Grid", PatternType::pixelGrid},
        {"Focus: Line Pairs", PatternType::linePairs},
        {"ISO Resolution Chart", PatternType::isoResolution},
    };
    for (const auto& [name, type] : table)
        if (title == name)
            return type;
    return std::nullopt;
}

} // namespace kelvaro
