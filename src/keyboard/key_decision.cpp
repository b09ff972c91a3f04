#include "keyboard/key_decision.h"

#include <limits>

namespace kelvaro {

std::optional<std::int64_t> parseKeyboardType(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;

    // Accumulate towards the sign's own end of the range so that the most
    // negative value, whose magnitude has no positive counterpart, still fits.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (negative) {
            if (value < (lowest + digit) / 10)
                return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (highest - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

} // namespace kelvaro
