#include "keyboard/key_decision.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kelvaro {
namespace {

TEST(ParseKeyboardType, AcceptsSignedDecimalOnly) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::string text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"40", 40},
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", highest},
        {"-9223372036854775808", lowest},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"40x", std::nullopt},
        {" 40", std::nullopt},
        {"40 ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"4 0", std::nullopt},
        {"4.0", std::nullopt},
        {"0x28", std::nullopt},
        {"1e2", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {std::string("40\0", 3), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseKeyboardType(c.text), c.expected) << '"' << c.text << '"';
}

TEST(KeyEventPasses, PairedTypeOnlyOrBelowFiftyWithoutPairing) {
    const struct {
        std::int64_t keyboardType;
        std::optional<std::int64_t> paired;
        bool passes;
    } cases[] = {
        {49, std::nullopt, true},
        {50, std::nullopt, false},
        {0, std::nullopt, true},
        {-1, std::nullopt, true},
        {200, std::nullopt, false},
        {40, 40, true},
        {39, 40, false},
        {41, 40, false},
        {0, 40, false},
        {50, 40, false},
        {60, 60, true},
        {-3, -3, true},
        {49, 60, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyEventPasses(c.keyboardType, c.paired), c.passes)
            << "type " << c.keyboardType << " paired " << c.paired.value_or(-999);
}

} // namespace
} // namespace kelvaro
