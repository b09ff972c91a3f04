/*
 * Sets the five sliders of a launched, warmed-up application, calls applyColorCorrection and
 * inspects the last formula call recorded by the headless display along with the label texts. Each
 * call carries nine floats: a zero, then maximum and exponent, for red, green and blue in turn.
 * temperatureText, percentText and gammaExponent are also checked directly. Two tests cover the
 * unchecked box, which sends the identity, and standby, in which nothing is sent or relabelled.
 */
#include "app/app_fixture.h"
#include "color/color_correction.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

// One slider setting, in red, green, blue, gamma, bright order, with the float values and label it
// should produce.
struct WorkedRow {
    ColorSettings sliders;
    float redMax, greenMax, blueMax, gamma;
    const char* estimate;
};

// The worked rows: the maxima and exponent as the single-precision values
// handed to the display, and the estimate as shown.
const WorkedRow kWorkedRows[] = {
    {{100, 100, 100, 50, 100}, 1.0f, 1.0f, 1.0f, 1.0f, "Est. Temp: 6500K"},
    {{100, 85, 70, 50, 100}, 1.0f, 0.85f, 0.7f, 1.0f, "Est. Temp: 3199K"},
    {{100, 95, 85, 50, 100}, 1.0f, 0.95f, 0.85f, 1.0f, "Est. Temp: 4850K"},
    {{90, 95, 100, 50, 100}, 0.9f, 0.95f, 1.0f, 1.0f, "Est. Temp: 7722K"},
    {{50, 100, 100, 0, 50}, 0.25f, 0.5f, 0.5f, 0.1f, "Est. Temp: 17500K"},
    {{0, 0, 100, 100, 10}, 0.0f, 0.0f, 0.1f, 3.0f, "Est. Temp: 25000K"},
    {{100, 0, 0, 75, 100}, 1.0f, 0.0f, 0.0f, 2.0f, "Est. Temp: 1000K"},
};

// Each maximum is colour × brightness / 10000, so the fifth row gives 50 × 50 / 10000 = 0.25 for
// red; gamma 0, 50, 75 and 100 give exponents 0.1, 1, 2 and 3.
TEST(ColorCorrection, WorkedRowsReachTheDisplayExactly) {
    for (const WorkedRow& row : kWorkedRows) {
        // A fresh launch per row, so no row inherits slider state from the previous one.
        testing::LaunchedApp launched;
        AppDelegate& app = launched.launchAndWarmUp();
        app.redSlider->setDoubleValue(row.sliders.red);
        app.greenSlider->setDoubleValue(row.sliders.green);
        app.blueSlider->setDoubleValue(row.sliders.blue);
        app.gammaSlider->setDoubleValue(row.sliders.gamma);
        app.brightnessSlider->setDoubleValue(row.sliders.bright);
        app.applyColorCorrection();

        // back() is the call made by the applyColorCorrection just above.
        const auto& call = launched.hp.display.formulaCalls.back();
        const std::array<float, 9> expected{0, row.redMax,  row.gamma, 0, row.greenMax, row.gamma,
                                            0, row.blueMax, row.gamma};
        EXPECT_EQ(call.values, expected) << row.estimate;
        EXPECT_EQ(call.display, launched.hp.display.mainDisplay);
        EXPECT_EQ(app.kelvinLabel->stringValue(), row.estimate);
    }
}

TEST(ColorCorrection, LabelsTruncateAndEstimateUsesOnlyRedAndBlue) {
    struct Case {
        double red, blue;
        const char* text;
    };
    // Only red and blue matter; the labels fit 6500 + 11000 × (blue / red − 1), truncated and kept
    // within 1000..25000: 100/70 gives 6500 − 3300.0000000000005, so 3199, and 0/100 hits the
    // 25000 ceiling.
    const Case cases[] = {
        {100, 70, "Est. Temp: 3199K"}, // 1.0 - 0.7 is slightly above 0.3
        {0, 100, "Est. Temp: 25000K"}, {100, 0, "Est. Temp: 1000K"},
        {37, 37, "Est. Temp: 6500K"},  {0, 0, "Est. Temp: 6500K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(temperatureText(c.red, c.blue), c.text) << c.red << "/" << c.blue;
    // Labels truncate rather than round, so even 99.999 reads 99%.
    EXPECT_EQ(percentText(84.7), "84%");
    EXPECT_EQ(percentText(99.999), "99%");
    // Below 50 the exponents fit 0.1 + 0.018 × gamma; 49 is compared within float tolerance, 25
    // exactly.
    EXPECT_FLOAT_EQ(gammaExponent(49), 0.982f);
    EXPECT_EQ(gammaExponent(25), 0.55f);
}

TEST(ColorCorrection, DisabledPassesIdentityWhileLabelsFollowTheSliders) {
    testing::LaunchedApp launched;
    AppDelegate& app = launched.launchAndWarmUp();
    // A launched app starts enabled, so one click turns correction off.
    app.enableColorCheckbox->performClick();
    EXPECT_FALSE(launched.hp.defaults.boolForKey("EnableColorCorrection"));
    // find shows the false was written, not read from an absent key.
    ASSERT_TRUE(launched.hp.defaults.find("EnableColorCorrection"));

    app.redSlider->setDoubleValue(84.7);
    app.applyColorCorrection();
    // Zero minimum, full maximum and exponent 1 per channel, despite red at 84.7.
    const std::array<float, 9> identity{0, 1, 1, 0, 1, 1, 0, 1, 1};
    EXPECT_EQ(launched.hp.display.formulaCalls.back().values, identity);
    EXPECT_EQ(app.redValueLabel->stringValue(), "84%");
}

TEST(ColorCorrection, StandbyChangesNothingAtAll) {
    testing::LaunchedApp launched;
    // Launching without the warm-up leaves the app in standby.
    AppDelegate& app = launched.launch();
    ASSERT_TRUE(app.isStandbyMode);
    const auto calls = launched.hp.display.formulaCalls.size();
    app.redSlider->setDoubleValue(10);
    app.applyColorCorrection();
    app.enableColorCheckbox->performClick();
    // Neither the slider, the apply nor the checkbox adds a formula call, and the label keeps its
    // launch text.
    EXPECT_EQ(launched.hp.display.formulaCalls.size(), calls);
    EXPECT_EQ(app.redValueLabel->stringValue(), "100%");
}

} // namespace
} // namespace kelvaro
