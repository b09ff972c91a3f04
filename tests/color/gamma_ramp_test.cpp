/*
 * Checks formulaRamp, which builds a table of 16-bit levels of a given size from a minimum,
 * maximum and exponent, and returns nothing for inputs it cannot show. The valid rows fit 65535 ×
 * (min + (max − min) × (i / (size − 1))^gamma): at size 256 with gamma 2, index 128 gives 65535 ×
 * (128/255)² ≈ 16512.
 */
#include "color/gamma_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace kelvaro {
namespace {

TEST(GammaRamp, FollowsTheFormulaAtEverySize) {
    struct Row {
        int size;
        float min, max, gamma;
        std::vector<std::pair<int, std::uint16_t>> entries; // index, value
    };
    const Row rows[] = {
        {256, 0, 1, 1, {{0, 0}, {1, 257}, {128, 32896}, {255, 65535}}},
        {256, 0, 0.5f, 1, {{255, 32768}, {128, 16448}}},
        {256, 0, 1, 2, {{128, 16512}, {255, 65535}}},
        {1024, 0, 1, 3, {{512, 8216}, {1023, 65535}}},
        {256, 0.2f, 1, 1, {{0, 13107}, {255, 65535}}},
        {256, 1, 0, 1, {{0, 65535}, {255, 0}}},  // inverted
        {256, -1, 2, 1, {{0, 0}, {255, 65535}}}, // clamped to 0..1
        {256, 0, 1, 0.1f, {{0, 0}, {1, 37655}}},
        {1, 0, 0.25f, 1, {{0, 16384}}},
        {2, 0, 1, 1, {{0, 0}, {1, 65535}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.size << " " << row.min << ".." << row.max << " ^" << row.gamma);
        const auto ramp = formulaRamp(row.size, row.min, row.max, row.gamma);
        ASSERT_TRUE(ramp);
        ASSERT_EQ(ramp->size(), std::size_t(row.size));
        // Each level may be off by one to allow for rounding; a size of 1 holds just the maximum,
        // 0.25 × 65535 ≈ 16384.
        for (auto [index, value] : row.entries)
            EXPECT_NEAR((*ramp)[index], value, 1) << "at " << index;
    }
}

TEST(GammaRamp, RefusesFormulasThatCannotBeShown) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Row {
        int size;
        float min, max, gamma;
    } rows[] = {{0, 0, 1, 1},     {-4, 0, 1, 1},    {256, nan, 1, 1},
                {256, 0, inf, 1}, {256, 0, 1, nan}, {256, 0, 1, -1}};
    // A zero or negative size, NaN in a bound or exponent, an infinite maximum and a negative
    // exponent are each refused.
    for (const Row& row : rows)
        EXPECT_FALSE(formulaRamp(row.size, row.min, row.max, row.gamma))
            << row.size << " " << row.min << " " << row.max << " " << row.gamma;
}

} // namespace
} // namespace kelvaro
