#pragma once

// What the chroma key tool remembers between launches, and the texts and
// tables its controls are built from.

#include "patterns/pattern_type.h"
#include "platform/graphics/color.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace kelvaro {

// Written together by every settings change, read once when the panel is built.
inline constexpr const char* kLastChromaPattern = "lastChromaPattern";
inline constexpr const char* kLastChromaBrightness = "lastChromaBrightness";
inline constexpr const char* kLastChromaCrosshair = "lastChromaCrosshair";
inline constexpr const char* kLastChromaCrosshairColor = "lastChromaCrosshairColor";
inline constexpr const char* kLastChromaCrosshairThickness = "lastChromaCrosshairThickness";
inline constexpr const char* kLastChromaCrosshairSize = "lastChromaCrosshairSize";

// A brightness in percent as the user reads it: truncated toward zero, then "%".
std::string brightnessText(double percent);

// The six solid colours by radio title.
std::map<std::string, Color> solidColors();

// The pattern a non-colour radio title selects; nothing for any other text.
std::optional<PatternType> patternTypeForTitle(const std::string& title);

} // namespace kelvaro
