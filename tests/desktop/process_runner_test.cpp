// Running programs, and the battery answer built from power supply trees.

#include "chroma/battery_status.h"
#include "platform/desktop/power_supply.h"
#include "platform/desktop/process_runner.h"

#include <gtest/gtest.h>

namespace kelvaro::desktop {
namespace {

const std::string kFixtures = KELVARO_TEST_DATA "/power_supply/";

TEST(ProcessRunner, RunsTheProgramItselfAndCapturesItsOutput) {
    DesktopProcessRunner runner;
    // No shell: the argument reaches the program as one word, unexpanded.
    EXPECT_EQ(runner.run("/usr/bin/printf", {"%s|", "a b", "$HOME", "*"}), "a b|$HOME|*|");
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}), "out\n");
    EXPECT_EQ(runner.run("/bin/true", {}), "");
    EXPECT_EQ(runner.run("/nonexistent/program", {}), std::nullopt);
    EXPECT_EQ(runner.run("printf", {"x"}), std::nullopt);     // no search path
    EXPECT_EQ(runner.run("/etc/hostname", {}), std::nullopt); // not a program
    // Large output is read while the program writes it.
    const auto big = runner.run("/usr/bin/head", {"-c", "1000000", "/dev/zero"});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 1000000u);
}

TEST(ProcessRunner, BatteryTreesGiveTheOverlayTexts) {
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
    };
    for (const Row& row : rows) {
        DesktopProcessRunner runner(kFixtures + row.tree);
        const auto answer = runner.run("/usr/bin/pmset", {"-g", "batt"});
        ASSERT_TRUE(answer) << row.tree;
        EXPECT_EQ(batteryTextFromOutput(answer), row.text) << row.tree << "\n" << *answer;
    }
}

TEST(ProcessRunner, BatteryAnswerHasTheCommandsShape) {
    DesktopProcessRunner runner(kFixtures + "discharging");
    EXPECT_EQ(runner.run("/usr/bin/pmset", {"-g", "batt"}),
              "Now drawing from 'Battery Power'\n"
              " -InternalBattery-0 (id=0)\t95%; discharging; 5:12 remaining present: true\n");
    DesktopProcessRunner charging(kFixtures + "charging");
    EXPECT_EQ(charging.run("/usr/bin/pmset", {"-g", "batt"}),
              "Now drawing from 'AC Power'\n"
              " -InternalBattery-0 (id=0)\t80%; charging; 1:15 remaining present: true\n");
    // Only that exact question is answered from the tree.
    EXPECT_EQ(runner.run("/usr/bin/pmset", {"-g", "ps"}), std::nullopt);
}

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
    for (const Row& row : rows) {
        const BatteryReading battery = batteryFromAttributes(row.attributes);
        EXPECT_EQ(battery.percent, row.percent) << row.name;
        EXPECT_EQ(battery.state, row.state) << row.name;
        EXPECT_EQ(battery.minutesRemaining, row.minutes) << row.name;
    }
}

} // namespace
} // namespace kelvaro::desktop
