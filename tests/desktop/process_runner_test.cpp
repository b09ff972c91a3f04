// Running programs, and the battery answer where the battery command is missing.
// UPower's answer has its tests in upower_battery_test.cpp.

#include "chroma/battery_status.h"
#include "platform/desktop/process_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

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

// Where the battery command is missing, the runner answers from the sources it
// was given (the answer itself is tested in tests/chroma/power_supply_test.cpp).
TEST(ProcessRunner, AnswersTheBatteryQuestionFromItsSources) {
    if (std::filesystem::exists("/usr/bin/pmset"))
        GTEST_SKIP() << "a program answers the battery question here";
    DesktopProcessRunner runner(fromTree("two_batteries"));
    const auto answer = runner.run("/usr/bin/pmset", {"-g", "batt"});
    EXPECT_EQ(batteryTextFromOutput(answer), "31% - 2:14 left") << answer.value_or("nothing");
    // Any other question goes to the program, which is not there.
    EXPECT_EQ(runner.run("/usr/bin/pmset", {"-g", "ps"}), std::nullopt);
}

} // namespace
} // namespace kelvaro::desktop
