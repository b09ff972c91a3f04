#pragma once

// The battery answer of the process runner, built from the kernel's power supply
// class (/sys/class/power_supply) in the two-line shape of "pmset -g batt".
// Implements: reading the supplies' attributes, the charge, state and time left,
// and the answer's text. Does not implement: running any program.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro::desktop {

enum class BatteryState { Discharging, Charging, Full, NotCharging, Unknown };

struct BatteryReading {
    std::optional<int> percent;
    BatteryState state = BatteryState::Unknown;
    // To empty while discharging, to full while charging; nothing when the kernel
    // gives no time and no rate to work it out from.
    std::optional<int> minutesRemaining;
};

struct PowerReading {
    bool onExternalPower = false;
    std::vector<BatteryReading> batteries; // in the order of their folder names
};

// One supply's attributes as the kernel wrote them, each file's text trimmed.
using SupplyAttributes = std::map<std::string, std::string>;

// A system battery from its attributes; odd or missing values are left out
// rather than guessed.
BatteryReading batteryFromAttributes(const SupplyAttributes& attributes);

// Every supply under root: present system batteries, and whether a mains or USB
// supply is online. A missing or unreadable root reads as no supplies at all.
PowerReading readPowerSupplies(const std::filesystem::path& root);

// The answer: "Now drawing from 'Battery Power'" or "'AC Power'", then one line
// per battery such as " -InternalBattery-0 (id=0)\t95%; discharging; 5:12 remaining
// present: true", or " -No battery present" when there is none.
std::string batteryReport(const PowerReading& reading);

} // namespace kelvaro::desktop
