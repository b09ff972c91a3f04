// The control panel's 21 pattern radio titles, and what each one puts on the test card.

#include "patterns/pattern_titles.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

// Order matters as well as content; each title must also resolve through patternForTitle.
TEST(PatternTitles, TwentyOneInPanelOrder) {
    const std::vector<std::string> expected{"White",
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
                                            "ISO Resolution Chart"};
    EXPECT_EQ(patternTitlesInPanelOrder(), expected);
    for (const auto& title : expected)
        EXPECT_TRUE(patternForTitle(title).has_value()) << title;
}

// solidColors keeps its own order, Green first, not the panel order where White leads.
TEST(PatternTitles, SolidColoursInTheControllersTableOrder) {
    const auto& colors = solidColors();
    ASSERT_EQ(colors.size(), 6u);
    // Dark and Light Grey are 0.3 and 0.7 on each channel; each title maps to the solid type
    // carrying its colour.
    const std::pair<std::string, Color> expected[6] = {{"Green", Color::rgb(0, 1, 0)},
                                                       {"Blue", Color::rgb(0, 0, 1)},
                                                       {"Red", Color::rgb(1, 0, 0)},
                                                       {"White", Color::rgb(1, 1, 1)},
                                                       {"Dark Grey", Color::rgb(0.3, 0.3, 0.3)},
                                                       {"Light Grey", Color::rgb(0.7, 0.7, 0.7)}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(colors[i], expected[i]);
        EXPECT_EQ(patternForTitle(expected[i].first),
                  (PatternChoice{PatternType::solid, expected[i].second}));
    }
}

// Pairs one of the non-solid titles with the case it selects.
struct TitleCase {
    const char* title;
    PatternType type;
};

class PatternTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PatternTitle, SelectsItsCase) {
    // Titles other than the solid colours carry no colour: the choice's second member is nullopt.
    EXPECT_EQ(patternForTitle(GetParam().title), (PatternChoice{GetParam().type, std::nullopt}));
}

INSTANTIATE_TEST_SUITE_P(Table, PatternTitle,
                         ::testing::Values(TitleCase{"SMPTE 100% Bars", PatternType::smpte},
                                           TitleCase{"SMPTE 70% Bars", PatternType::smpte70},
                                           TitleCase{"PLUGE", PatternType::pluge},
                                           TitleCase{"Grayscale Ramp", PatternType::grayscale},
                                           TitleCase{"Color Gradient", PatternType::colorGradient},
                                           TitleCase{"Alignment Grid", PatternType::grid},
                                           TitleCase{"Circle Hatch", PatternType::circleHatch},
                                           TitleCase{"Safe Area Guides", PatternType::safeArea},
                                           TitleCase{"Focus Star", PatternType::focusStar},
                                           TitleCase{"VFX Tracking Markers", PatternType::vfx},
                                           TitleCase{"Checkerboard", PatternType::checkerboard},
                                           TitleCase{"Motion Blur Test", PatternType::motionBlur},
                                           TitleCase{"Focus: Pixel Grid", PatternType::pixelGrid},
                                           TitleCase{"Focus: Line Pairs", PatternType::linePairs},
                                           TitleCase{"ISO Resolution Chart",
                                                     PatternType::isoResolution}));

// Matching is exact: case, the Gray spelling, a trailing space, a missing space after the colon,
// the empty string, and the type's own name all fail.
TEST(PatternTitles, MatchingIsExact) {
    for (const char* title : {"", "red", "Dark Gray", "PLUGE ", "Focus:Pixel Grid", "Solid"})
        EXPECT_FALSE(patternForTitle(title).has_value()) << title;
}

} // namespace
} // namespace kelvaro
