// Batteries read from the kernel's power supply attributes, and added up.

#include "chroma/power_supply.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kelvaro {
namespace {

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
    auto with = [](SupplyAttributes a, const SupplyAttributes& more) {
        for (const auto& [key, value] : more)
            a[key] = value;
        return a;
    };
    const auto onDesignVoltage = with(high, {{"voltage_min_design", "10000000"}});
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
        const std::optional<BatteryReading> one = combineBatteries(batteries);
        ASSERT_TRUE(one) << row.name;
        EXPECT_EQ(one->percent, row.percent) << row.name;
        EXPECT_EQ(one->state, row.state) << row.name;
        EXPECT_EQ(one->minutesRemaining, row.minutes) << row.name;
    }
    EXPECT_FALSE(combineBatteries({}));
}

} // namespace
} // namespace kelvaro
