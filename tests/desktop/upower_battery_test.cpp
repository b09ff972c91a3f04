// The battery from UPower's display device, against a stand-in UPower on a
// private bus, and the kernel's supplies whenever UPower does not answer.

#include "chroma/battery_status.h"
#include "platform/desktop/process_runner.h"
#include "platform/desktop/upower_battery.h"

#include <gtest/gtest.h>

#include "desktop/private_bus.h"
#include "desktop/x_server.h"

#include <chrono>
#include <thread>

namespace kelvaro::desktop {
namespace {

using testing::PrivateBus;
using Clock = std::chrono::steady_clock;

// Two batteries that the kernel's supplies give as 31% - 2:14 left.
const std::string kSupplies = KELVARO_TEST_DATA "/power_supply/two_batteries";
const std::string kFromSupplies = "31% - 2:14 left";

// A stand-in UPower process on the bus, with the display device's properties.
class StandIn {
public:
    StandIn(const std::string& bus, const std::vector<std::string>& properties) {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        std::vector<std::string> command = {KELVARO_UPOWER_STAND_IN, bus};
        command.insert(command.end(), properties.begin(), properties.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        pid_ = testing::detail::spawn(command, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        std::string line;
        char c = 0;
        while (read(ends[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(ends[0]);
        ready_ = line == "ready";
    }
    ~StandIn() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

std::string overlayText(const std::optional<std::string>& bus) {
    DesktopProcessRunner runner({.powerSupplyRoot = kSupplies, .upowerBus = bus});
    return batteryTextFromOutput(runner.run("/usr/bin/pmset", {"-g", "batt"}));
}

TEST(UPowerBattery, TheDisplayDeviceGivesTheOverlayText) {
    testing::ensureApplication();
    const std::vector<std::string> battery = {"IsPresent=b:true", "Type=u:2"};
    struct Row {
        const char* name;
        std::vector<std::string> properties;
        std::string text;
    } rows[] = {
        {"discharging, UPower's percentage over the kernel's",
         {"Percentage=d:48.4", "State=u:2", "TimeToEmpty=x:18720", "TimeToFull=x:0"},
         "48% - 5:12 left"},
        {"charging",
         {"Percentage=d:80", "State=u:1", "TimeToEmpty=x:0", "TimeToFull=x:4500"},
         "80% - Charging (1:15)"},
        {"fully charged", {"Percentage=d:100", "State=u:4"}, "100% - Fully Charged"},
        {"discharging without an estimate",
         {"Percentage=d:40", "State=u:2", "TimeToEmpty=x:0"},
         "40% - Calculating..."},
        {"empty", {"Percentage=d:0", "State=u:3"}, "0% - Calculating..."},
        {"plugged in, held below full", {"Percentage=d:79.6", "State=u:5"}, "80%"},
        {"state unknown", {"Percentage=d:57", "State=u:0"}, "57%"},
        {"no battery", {"Percentage=d:0", "State=u:0", "IsPresent=b:false", "Type=u:0"}, ""},
        {"a percentage of another type: the kernel's supplies",
         {"Percentage=s:48", "State=u:2"},
         kFromSupplies},
        {"no state: the kernel's supplies", {"Percentage=d:48"}, kFromSupplies},
    };
    for (const Row& row : rows) {
        PrivateBus bus;
        ASSERT_FALSE(bus.address().empty());
        // The row's own values last: the stand-in keeps the later of two.
        std::vector<std::string> properties = battery;
        properties.insert(properties.end(), row.properties.begin(), row.properties.end());
        StandIn upower(bus.address(), properties);
        ASSERT_TRUE(upower.ready()) << row.name;
        EXPECT_EQ(overlayText(bus.address()), row.text) << row.name;
    }
}

TEST(UPowerBattery, WithoutUPowerTheKernelsSuppliesAnswer) {
    testing::ensureApplication();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    EXPECT_EQ(overlayText(bus.address()), kFromSupplies) << "a bus without UPower";
    EXPECT_EQ(overlayText("unix:path=/nonexistent/kelvaro-bus"), kFromSupplies) << "no bus";
    EXPECT_EQ(overlayText(std::nullopt), kFromSupplies) << "UPower not asked";
}

// Waits, without the event loop, until the query left behind has ended.
bool settles(const UPowerBattery& battery) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (battery.waiting() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !battery.waiting();
}

// Far below the bus library's own 25 s, far above the time limit.
constexpr auto kBound = std::chrono::seconds(3);
constexpr auto kLimit = std::chrono::milliseconds(250);

TEST(UPowerBattery, AHungUPowerCostsOnlyTheTimeLimitAndIsLeftAloneAWhile) {
    testing::ensureApplication();
    PrivateBus bus;
    StandIn upower(bus.address(), {"Percentage=d:48", "State=u:2", "IsPresent=b:true", "Type=u:2"});
    ASSERT_TRUE(upower.ready());
    UPowerBattery battery(bus.address(), kLimit);
    ASSERT_TRUE(battery.read());

    kill(upower.pid(), SIGSTOP);
    const auto start = Clock::now();
    EXPECT_FALSE(battery.read());
    EXPECT_LT(Clock::now() - start, kBound);

    // Answering again, but not asked until the quiet time has passed: a held
    // arrow key does not wait the time limit at every step.
    kill(upower.pid(), SIGCONT);
    ASSERT_TRUE(settles(battery));
    EXPECT_FALSE(battery.read());
    UPowerBattery fresh(bus.address(), kLimit);
    const auto reading = fresh.read();
    ASSERT_TRUE(reading && reading->battery);
    EXPECT_EQ(reading->battery->percent, 48);
}

TEST(UPowerBattery, AHungBusCostsOnlyTheTimeLimit) {
    testing::ensureApplication();
    PrivateBus bus;
    ASSERT_GT(bus.pid(), 0);
    UPowerBattery battery(bus.address(), kLimit);

    kill(bus.pid(), SIGSTOP);
    const auto start = Clock::now();
    EXPECT_FALSE(battery.read());
    EXPECT_LT(Clock::now() - start, kBound);
    EXPECT_TRUE(battery.waiting());
    // And again, at once, while the first query still waits for the bus.
    const auto again = Clock::now();
    EXPECT_FALSE(battery.read());
    EXPECT_LT(Clock::now() - again, kBound);

    kill(bus.pid(), SIGCONT);
    EXPECT_TRUE(settles(battery));
}

} // namespace
} // namespace kelvaro::desktop
