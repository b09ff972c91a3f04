/*
 * Fixed tables that map the control panel's radio titles to what they select: six named solid
 * colours, fifteen pattern titles, and all 21 titles in panel order. Each table is a
 * function-local static built on its first call and returned by reference, so every caller shares
 * one instance. patternForTitle searches the colour table before the pattern table and returns the
 * first exact match.
 */
#include "patterns/pattern_titles.h"

namespace kelvaro {

// The order here differs from the panel order below, but each of these six names also appears in
// that list.
const std::vector<std::pair<std::string, Color>>& solidColors() {
    static const std::vector<std::pair<std::string, Color>> colors{
        {"Green", Color::rgb(0.0, 1.0, 0.0, 1.0)},
        {"Blue", Color::rgb(0.0, 0.0, 1.0, 1.0)},
        {"Red", Color::rgb(1.0, 0.0, 0.0, 1.0)},
        {"White", Color::rgb(1.0, 1.0, 1.0, 1.0)},
        {"Dark Grey", Color::rgb(0.3, 0.3, 0.3, 1.0)},
        {"Light Grey", Color::rgb(0.7, 0.7, 0.7, 1.0)},
    };
    return colors;
}

namespace {

// The pattern titles, in the order the controller tests them.
const std::vector<std::pair<std::string, PatternType>>& patternTitles() {
    // solid does not appear here, because solid titles come only from solidColors; the other
    // fifteen types are each listed once.
    static const std::vector<std::pair<std::string, PatternType>> titles{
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
    return titles;
}

} // namespace

// Matching is by whole, case-sensitive string, so "red" or "Red " yields nothing.
std::optional<PatternChoice> patternForTitle(const std::string& title) {
    // A colour title carries its colour along as solidColor, so "Red" gives {solid, rgb(1, 0, 0,
    // 1)}.
    for (const auto& [name, color] : solidColors())
        if (name == title)
            return PatternChoice{PatternType::solid, color};
    for (const auto& [name, type] : patternTitles())
        if (name == title)
            return PatternChoice{type, std::nullopt};
    return std::nullopt;
}

const std::vector<std::string>& patternTitlesInPanelOrder() {
    // The six colour titles come first, followed by the fifteen pattern titles in the same order
    // as the pattern table, so every entry resolves through patternForTitle.
    static const std::vector<std::string> titles{
        "White",
        "Dark Grey",
        "Light Grey",
        "Red",
        "Green",
        "Blue",
        "SMPTE 100% Bars",
        "SMPTE 70% Bars",
        "PLUGE",
        "Grayscale Ramp",
        "Color Gradient",
        "Alignment Grid",
        "Circle Hatch",
        "Safe Area Guides",
        "Focus Star",
        "VFX Tracking Markers",
        "Checkerboard",
        "Motion Blur Test",
        "Focus: Pixel Grid",
        "Focus: Line Pairs",
        "ISO Resolution Chart",
    };
    return titles;
}

} // namespace kelvaro
