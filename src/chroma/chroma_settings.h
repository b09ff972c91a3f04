#pragma once

// What the chroma key tool remembers between launches, and how it shows a
// brightness.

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

} // namespace kelvaro
