// Running programs, and the battery answer where the battery command is missing.
// UPower's answer has its tests in upower_battery_test.cpp.

#include "chroma/battery_status.h"
#include "platform/desktop/process_runner.h"

#include <gtest/gtest.h>

namespace kelvaro::desktop {
namespace {

const std::string kFixtures = KELVARO_TEST_DATA "/power_supply/";

// The kernel's supplies in the tree as the only source: a machine's own UPower
// must not answer for the fixtures.
BatterySources fromTree(const std::string& tree) {
    return {.powerSupplyRoot = kFixtures + tree, .upowerBus = std::nullopt};
}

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
        // BAT0 at 4 % of 50 Wh discharging, BAT1 idle at 92 % of 2 Ah at a design
        // voltage of 11.1 V: 22.4 of 72.2 Wh, at BAT0's 10 W.
        {"two_batteries", "31% - 2:14 left"},
        // BAT0's charge unreadable, BAT1 in charge without a voltage: sizes that
        // cannot be compared give the mean and no time.
        {"two_batteries_unmatched", "48% - Calculating..."},
    };
    for (const Row& row : rows) {
        DesktopProcessRunner runner(fromTree(row.tree));
        const auto answer = runner.run("/usr/bin/pmset", {"-g", "batt"});
        ASSERT_TRUE(answer) << row.tree;
        EXPECT_EQ(batteryTextFromOutput(answer), row.text) << row.tree << "\n" << *answer;
    }
}

TEST(ProcessRunner, BatteryAnswerHasTheCommandsShape) {
    DesktopProcessRunner runner(fromTree("discharging"));
    EXPECT_EQ(runner.run("/usr/bin/pmset", {"-g", "batt"}),
              "Now drawing from 'Battery Power'\n"
              " -InternalBattery-0 (id=0)\t95%; discharging; 5:12 remaining present: true\n");
    DesktopProcessRunner charging(fromTree("charging"));
    EXPECT_EQ(charging.run("/usr/bin/pmset", {"-g", "batt"}),
              "Now drawing from 'AC Power'\n"
              " -InternalBattery-0 (id=0)\t80%; charging; 1:15 remaining present: true\n");
    // Only that exact question is answered from the tree.
    EXPECT_EQ(runner.run("/usr/bin/pmset", {"-g", "ps"}), std::nullopt);
}

} // namespace
} // namespace kelvaro::desktop
