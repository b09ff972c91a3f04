#pragma once

// The 21 radio titles of the control panel and what each selects (a solid
// colour of the colour table, or a pattern). Shared by the chroma key
// controller and kelvaro-card.

#include "patterns/pattern_type.h"
#include "platform/graphics/color.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro {

// What a radio title shows: a pattern, and for solid the colour that becomes solidColor.
struct PatternChoice {
    PatternType type = PatternType::solid;
    std::optional<Color> solidColor;
    bool operator==(const PatternChoice&) const = default;
};

// The six solid colours of the controller's colors table (calibrated RGB, alpha 1),
// in the table's order: "Green", "Blue", "Red", "White", "Dark Grey", "Light Grey".
const std::vector<std::pair<std::string, Color>>& solidColors();

// The title looked up as the controller does it: first the colour names, then the fifteen
// pattern titles, by exact string equality. Nothing for any other title.
std::optional<PatternChoice> patternForTitle(const std::string& title);

// The 21 titles in the order the control panel creates its radios.
const std::vector<std::string>& patternTitlesInPanelOrder();

} // namespace kelvaro
