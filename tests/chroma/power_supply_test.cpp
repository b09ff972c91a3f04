// The battery answer, and the batteries read from the kernel's power supply
// attributes and added up.

#include "chroma/battery_status.h"
#include "chroma/power_supply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvaro {
namespace {

// KELVARO_TEST_DATA is a string literal joined to this one by literal concatenation; each row
// names a directory of attribute files below it.
const std::string kFixtures = KELVARO_TEST_DATA "/power_supply/";

// Each tree goes through batteryAnswer with no UPower reading, so only the kernel files count, and
// the answer is parsed back with batteryTextFromOutput. For the two batteries, 2 Ah at 11.1 V is
// 22.2 Wh, and 92 % of that plus BAT0's 2 Wh gives 22.4 of 72.2 Wh, which is 31 %. At 10 W that is
// 2.24 hours, 134 minutes, shown as 2:14.
TEST(BatteryAnswer, SupplyTreesGiveTheOverlayTexts) {
    struct Row {
        const char* tree;
        const char* text;
    } rows[] = {
        {"discharging", "95% - 5:12 left"},
        {"charging", "80% - Charging (1:15)"},
        {"full", "100% - Fully Charged"},
        {"no_battery", ""},
        {"unknown", "57%"},
        {"no_estimate", "40% - Calculating..."},
        {"charging_no_rate", "80% - Charging"},
        {"not_charging", "80%"},
        {"odd_values", "50% - 5:12 left"},
        {"absent_battery", ""},
        {"missing_tree", ""},
        // BAT0 at 4 % of 50 Wh discharging, BAT1 idle at 92 % of 2 Ah at a design
        // voltage of 11.1 V: 22.4 of 72.2 Wh, at BAT0's 10 W.
        {"two_batteries", "31% - 2:14 left"},
        // BAT0's charge unreadable, BAT1 in charge without a voltage: sizes that
        // cannot be compared give the mean and no time.
        {"two_batteries_unmatched", "48% - Calculating..."},
    };
    for (const Row& row : rows) {
        // The raw answer is streamed on failure too, so a mismatch shows the text that was parsed.
        const std::string answer = batteryAnswer(std::nullopt, kFixtures + row.tree);
        EXPECT_EQ(batteryTextFromOutput(answer), row.text) << row.tree << "\n" << answer;
    }
}

// The answer copies the command's two-line layout exactly, with id=0 and "present: true", and
// names AC power while charging and battery power while discharging.
TEST(BatteryAnswer, HasTheCommandsShape) {
    EXPECT_EQ(batteryAnswer(std::nullopt, kFixtures + "discharging"),
              "Now drawing from 'Battery Power'\n"
              " -InternalBattery-0 (id=0)\t95%; discharging; 5:12 remaining present: true\n");
    EXPECT_EQ(batteryAnswer(std::nullopt, kFixtures + "charging"),
              "Now drawing from 'AC Power'\n"
              " -InternalBattery-0 (id=0)\t80%; charging; 1:15 remaining present: true\n");
}

// A given reading is used instead of the tree even though the "discharging" tree would give 95%:
// 42% and 90 minutes become "42% - 1:30 left".
TEST(BatteryAnswer, UPowersReadingComesBeforeTheKernels) {
    BatteryReading battery;
    battery.percent = 42;
    battery.state = BatteryState::Discharging;
    battery.minutesRemaining = 90;
    const PowerReading upower{false, battery};
    EXPECT_EQ(batteryTextFromOutput(batteryAnswer(upower, kFixtures + "discharging")),
              "42% - 1:30 left");
    // UPower seeing no battery is an answer too.
    EXPECT_EQ(batteryTextFromOutput(batteryAnswer(PowerReading{true, std::nullopt},
                                                  kFixtures + "discharging")),
              "");
}

// Only the exact path with exactly the two arguments "-g" and "batt" counts; a bare name, another
// directory, or an extra or missing argument each give false.
TEST(BatteryAnswer, OnlyTheExactQuestionIsTheBatterys) {
    struct Row {
        const char* path;
        std::vector<std::string> arguments;
        bool battery;
    } rows[] = {
        {"/usr/bin/pmset", {"-g", "batt"}, true},
        {"/usr/bin/pmset", {"-g", "ps"}, false},
        {"/usr/bin/pmset", {"-g", "batt", "-x"}, false},
        {"/usr/bin/pmset", {"-g"}, false},
        {"pmset", {"-g", "batt"}, false},
        {"/usr/local/bin/pmset", {"-g", "batt"}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(asksForBattery(row.path, row.arguments), row.battery)
            << row.path << " " << row.arguments.size();
}

// Energies, charges, powers and currents are integers in millionths. So 30000000 over 12000000 is
// 2.5 hours, 150 minutes, and a negative current counts by its size, 2000000 over 1000000 giving
// 120. time_to_full_now is in seconds, and 3659 gives 60, dropping the fraction instead of
// rounding to 61.
TEST(PowerSupply, TimeLeftFromWhatTheKernelGives) {
    struct Row {
        const char* name;
        SupplyAttributes attributes;
        std::optional<int> percent;
        BatteryState state;
        std::optional<int> minutes;
    } rows[] = {
        {"energy over power",
         {{"status", "Discharging"}, {"energy_now", "30000000"}, {"power_now", "12000000"}},
         std::nullopt,
         BatteryState::Discharging,
         150},
        {"charge over a signed current",
         {{"status", "Discharging"}, {"charge_now", "2000000"}, {"current_now", "-1000000"}},
         std::nullopt,
         BatteryState::Discharging,
         120},
        {"time to full from the kernel",
         {{"status", "Charging"}, {"time_to_full_now", "3659"}, {"capacity", "20"}},
         20,
         BatteryState::Charging,
         60},
        {"charging past full has no time",
         {{"status", "Charging"}, {"energy_full", "10"}, {"energy_now", "12"}, {"power_now", "5"}},
         100,
         BatteryState::Charging,
         std::nullopt},
        {"a tiny rate is no estimate",
         {{"status", "Discharging"}, {"energy_now", "50000000"}, {"power_now", "1"}},
         std::nullopt,
         BatteryState::Discharging,
         std::nullopt},
        {"capacity above 100 is 100",
         {{"status", "Full"}, {"capacity", "104"}},
         100,
         BatteryState::Full,
         std::nullopt},
        {"negative capacity falls back to charge",
         {{"capacity", "-3"}, {"charge_now", "1"}, {"charge_full", "4"}},
         25,
         BatteryState::Unknown,
         std::nullopt},
        {"numbers with trailing text are not numbers",
         {{"status", "Discharging"},
          {"capacity", "50 %"},
          {"energy_now", "1e9x"},
          {"power_now", "5"}},
         std::nullopt,
         BatteryState::Discharging,
         std::nullopt},
    };
    // Each row reads one battery. Percent stays nullopt when neither capacity nor a now and full
    // pair is readable. A value such as "50 %" or "1e9x" counts as absent, not as its leading
    // digits.
    for (const Row& row : rows) {
        const BatteryReading battery = batteryFromAttributes(row.attributes);
        EXPECT_EQ(battery.percent, row.percent) << row.name;
        EXPECT_EQ(battery.state, row.state) << row.name;
        EXPECT_EQ(battery.minutesRemaining, row.minutes) << row.name;
    }
}

TEST(PowerSupply, BatteriesAddUpAsOne) {
    // 4 % of 50 Wh discharging at 10 W.
    const SupplyAttributes low = {{"status", "Discharging"},
                                  {"capacity", "4"},
                                  {"energy_now", "2000000"},
                                  {"energy_full", "50000000"},
                                  {"power_now", "10000000"}};
    // 92 % of 3 Ah.
    const SupplyAttributes high = {{"status", "Unknown"},
                                   {"capacity", "92"},
                                   {"charge_now", "2760000"},
                                   {"charge_full", "3000000"}};
    // Takes the attributes by value and overwrites or adds the given keys, so low and high stay
    // unchanged for later rows.
    auto with = [](SupplyAttributes a, const SupplyAttributes& more) {
        for (const auto& [key, value] : more)
            a[key] = value;
        return a;
    };
    // A design voltage of 10000000, 10 V, turns high's 2.76 of 3 Ah into 27.6 of 30 Wh, so it can
    // be added to low's watt-hours.
    const auto onDesignVoltage = with(high, {{"voltage_min_design", "10000000"}});
    // 29.6 of 80 Wh is 37 %, and 2.96 hours is 177.6 minutes, kept as 177. In the charging row, 2
    // A at 10 V gives the 20 W, and 50.4 Wh at 30 W is 100.8 minutes, kept as 100. When sizes
    // cannot share a unit, the percentages are averaged, (4 + 92) / 2 = 48, with no time. Full
    // needs every battery full; 100 and 80 average to 90.
    struct Row {
        const char* name;
        std::vector<SupplyAttributes> batteries;
        std::optional<int> percent;
        BatteryState state;
        std::optional<int> minutes;
    } rows[] = {
        // 2 + 27.6 of 50 + 30 Wh; (29.6 Wh) / 10 W.
        {"energy and charge at a voltage",
         {low, onDesignVoltage},
         37,
         BatteryState::Discharging,
         177},
        {"the order does not matter", {onDesignVoltage, low}, 37, BatteryState::Discharging, 177},
        // 0.2 + 2.76 of 5 + 3 Ah; (2.96 Ah) / 1 A.
        {"charge alone needs no voltage",
         {{{"status", "Discharging"},
           {"charge_now", "200000"},
           {"charge_full", "5000000"},
           {"current_now", "-1000000"}},
          high},
         37,
         BatteryState::Discharging,
         177},
        {"sizes that cannot be compared give the mean",
         {low, high},
         48,
         BatteryState::Discharging,
         std::nullopt},
        {"an unreadable size gives the mean",
         {with(low, {{"energy_now", "x"}}), onDesignVoltage},
         48,
         BatteryState::Discharging,
         std::nullopt},
        {"a battery without any percentage is left out",
         {{{"status", "Discharging"}, {"energy_now", "garbage"}}, high},
         92,
         BatteryState::Discharging,
         std::nullopt},
        {"nothing readable",
         {{{"status", "Discharging"}}, {}},
         std::nullopt,
         BatteryState::Discharging,
         std::nullopt},
        {"the discharging one without a rate: no estimate",
         {with(low, {{"power_now", ""}}), onDesignVoltage},
         37,
         BatteryState::Discharging,
         std::nullopt},
        // Missing 50 - 2 + 30 - 27.6 Wh at 10 W + 20 W.
        {"one charging makes both charging",
         {low, with(onDesignVoltage, {{"status", "Charging"}, {"current_now", "2000000"}})},
         37,
         BatteryState::Charging,
         100},
        {"full when both are full",
         {{{"status", "Full"}, {"capacity", "100"}}, {{"status", "Full"}, {"capacity", "98"}}},
         99,
         BatteryState::Full,
         std::nullopt},
        {"one held below full is not full",
         {{{"status", "Full"}, {"capacity", "100"}},
          {{"status", "Not charging"}, {"capacity", "80"}}},
         90,
         BatteryState::NotCharging,
         std::nullopt},
    };
    for (const Row& row : rows) {
        std::vector<BatteryReading> batteries;
        for (const auto& attributes : row.batteries)
            batteries.push_back(batteryFromAttributes(attributes));
        // combineBatteries works on readings, so each row's attributes first go through
        // batteryFromAttributes.
        const std::optional<BatteryReading> one = combineBatteries(batteries);
        ASSERT_TRUE(one) << row.name;
        EXPECT_EQ(one->percent, row.percent) << row.name;
        EXPECT_EQ(one->state, row.state) << row.name;
        EXPECT_EQ(one->minutesRemaining, row.minutes) << row.name;
    }
    // An empty list gives no reading at all, while batteries that are all unreadable still give
    // one with only the state set, as the "nothing readable" row shows.
    EXPECT_FALSE(combineBatteries({}));
}

} // namespace
} // namespace kelvaro
