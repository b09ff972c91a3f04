#pragma once

// The battery answer in the two-line shape of "pmset -g batt", for the battery
// line where that program does not exist, and the kernel's power supply class
// (/sys/class/power_supply) as its source where UPower does not answer: the
// supplies' attributes, the charge, state and time left of each system battery,
// every battery combined into one, and the answer's text. Plain files only;
// asking UPower is the desktop backend's (upower_battery.h).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro {

enum class BatteryState { Discharging, Charging, Full, NotCharging, Unknown };

// What a battery holds, in one unit: now and full in µWh with the rate in µW, or
// in µAh with the rate in µA. Needed to add batteries of different sizes up.
struct BatteryStore {
    double now = 0;
    double full = 0;
    std::optional<double> rate; // its size; some drivers sign it by direction
};

struct BatteryReading {
    std::optional<int> percent;
    BatteryState state = BatteryState::Unknown;
    // To empty while discharging, to full while charging; nothing when the kernel
    // gives no time and no rate to work it out from.
    std::optional<int> minutesRemaining;
    std::optional<BatteryStore> energy;
    std::optional<BatteryStore> charge;
};

struct PowerReading {
    bool onExternalPower = false;
    // Every system battery as one; nothing when there is none.
    std::optional<BatteryReading> battery;
};

// One supply's attributes as the kernel wrote them, each file's text trimmed.
using SupplyAttributes = std::map<std::string, std::string>;

// A system battery from its attributes; odd or missing values are left out
// rather than guessed.
BatteryReading batteryFromAttributes(const SupplyAttributes& attributes);

// The batteries as the one the user sees, the way UPower's display device adds
// them up: the charge of all over the size of all, in energy where every battery
// gives it (or a voltage to reach it), else in charge, else the plain mean of
// their percentages; charging when one charges, else discharging when one
// discharges, full when all are; the time left from the summed rate. One
// battery is itself; none is nothing.
std::optional<BatteryReading> combineBatteries(const std::vector<BatteryReading>& batteries);

// Every supply under root: present system batteries combined, and whether a mains
// or USB supply is online. A missing or unreadable root reads as no supplies at all.
PowerReading readPowerSupplies(const std::filesystem::path& root);

// Whole minutes in a time in seconds; nothing for no time or an implausibly long one.
std::optional<int> minutesFromSeconds(std::optional<double> seconds);

// The answer: "Now drawing from 'Battery Power'" or "'AC Power'", then the battery's
// line such as " -InternalBattery-0 (id=0)\t95%; discharging; 5:12 remaining
// present: true", or " -No battery present" when there is none.
std::string batteryReport(const PowerReading& reading);

// Whether a program run is the battery line's question, "/usr/bin/pmset -g batt".
bool asksForBattery(const std::string& path, const std::vector<std::string>& arguments);

// The answer to that question where the program does not exist: UPower's
// reading when it gave one, as UPower knows every battery and the machine's own
// quirks; else the kernel's supplies under root, which are read only then.
std::string batteryAnswer(const std::optional<PowerReading>& upower,
                          const std::filesystem::path& root);

} // namespace kelvaro
