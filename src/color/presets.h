#pragma once

// Colour presets without the window: the built-in values, the stored shape of
// the user's presets, and the string rules for their names.

#include "color/color_correction.h"
#include "platform/property_value.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

struct BuiltInPreset {
    std::string_view name;
    ColorSettings settings;
};

// The built-in presets with fixed values, in menu order. The seventh built-in
// name, "Custom", has no fixed values: it loads the "Custom" slot.
inline constexpr BuiltInPreset kFixedPresets[] = {
    {"Normal (Default)", {100, 100, 100, 50, 100}},
    {"Incandescent (3200K)", {100, 85, 70, 50, 100}},
    {"Fluorescent (4000K)", {100, 95, 85, 50, 100}},
    {"Daylight (5600K)", {100, 100, 100, 50, 100}},
    {"Cloudy (6500K)", {90, 95, 100, 50, 100}},
    {"ZAVU", {100, 80, 70, 50, 100}},
};
inline constexpr std::string_view kCustomPresetName = "Custom";

// The values of a fixed built-in preset; nothing for any other name (compared
// exactly).
std::optional<ColorSettings> fixedPresetSettings(std::string_view name);

// The user's presets as stored: name -> {"red", "green", "blue", "gamma",
// "bright"} -> slider value.
using PresetEntry = std::map<std::string, double>;
using CustomPresetTable = std::map<std::string, PresetEntry>;

// The entries of the stored value that read as presets (dictionaries of
// numbers); the others are left out. Nothing when the value is absent or not a
// dictionary.
std::optional<CustomPresetTable> customPresetTable(const PropertyValue* stored);
// The table as it is written back to the store over `stored`: the stored
// entries that do not read as presets are kept as they are, unless the table
// now holds their name.
PropertyValue customPresetValue(const CustomPresetTable& table,
                                const PropertyValue* stored = nullptr);

// An entry's five values; a missing or NaN one reads as 100 (50 for "gamma").
ColorSettings presetSettings(const PresetEntry& entry);
PresetEntry presetEntry(const ColorSettings& settings);

// A stored number, or the fallback when the value is absent, not a number, or NaN.
double numberOr(const PropertyValue* stored, double fallback);

// Menu order: case-sensitive, by Unicode scalar value of the composed (NFC)
// form, so a letter typed with a combining accent sorts with its precomposed
// spelling. Names whose composed forms are equal fall back to their bytes, to
// keep the order total.
bool presetNameLess(std::string_view a, std::string_view b);
std::vector<std::string> sortedPresetNames(const CustomPresetTable& table);

// The canonical composed (NFC) form; text that is not valid UTF-8 is returned
// unchanged.
std::string composedForm(std::string_view text);

// The text without white space and line breaks at either end: the space
// separators (Zs), the line and paragraph separators (Zl, Zp), and TAB, LF,
// VT, FF, CR and NEL.
std::string trimmedPresetName(std::string_view text);

} // namespace kelvaro
