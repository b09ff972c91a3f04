#pragma once

// The keyboard lock's pure rules: reading a stored pairing and deciding whether
// a key event may pass while the block is on. No platform access, so the event
// tap can call them for every key event of the login.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvaro {

// Keyboards of these types and above are the ones the block stops when no
// keyboard is paired; lower types keep working.
inline constexpr std::int64_t kFirstBlockedKeyboardType = 50;

// The stored pairing as a keyboard type, or nothing when the text is not one.
//
// Rule: an optional single leading '+' or '-', then one or more ASCII digits
// '0'-'9', and nothing else; the value must fit in a signed 64-bit integer.
// No surrounding spaces, no second sign, no digit grouping or other bases.
// Out-of-range text counts as not parseable, so it means "no pairing" and can
// never wrap round to some other keyboard's type.
//   "40" -> 40, "-3" -> -3, "+7" -> 7, "007" -> 7
//   "", "abc", "40x", " 40", "40 ", "+", "-", "+-1", "99999999999999999999" -> nothing
std::optional<std::int64_t> parseKeyboardType(std::string_view text);

// Whether a key event from a keyboard of the given type passes while the block
// is on: with a pairing, only the paired type passes; without one, types below
// kFirstBlockedKeyboardType pass and the rest are swallowed.
constexpr bool keyEventPasses(std::int64_t keyboardType, std::optional<std::int64_t> pairedType) {
    if (pairedType)
        return keyboardType == *pairedType;
    return keyboardType < kFirstBlockedKeyboardType;
}

} // namespace kelvaro
