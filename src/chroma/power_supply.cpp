/*
 * Reads the kernel's power supply folders into attribute maps, turns each system battery's
 * attributes into a reading, merges the readings into one, and writes the result as pmset-style
 * text. readPowerSupplies lists and sorts the supply folders, reads each folder's plain files,
 * notes any online mains or USB supply, and passes each present non-device battery through
 * batteryFromAttributes before combineBatteries. For each battery, the percent, state and time
 * left come from the number and text helpers. The energy and charge stores, converted into each
 * other through a voltage, let combineBatteries add batteries up in one unit. batteryAnswer uses a
 * given UPower reading and reads the folders only when there is none.
 */
#include "chroma/power_supply.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kelvaro {

namespace {

// Longer than this is a rate the kernel got wrong, not a time worth showing.
constexpr int kLongestEstimateMinutes = 100 * 60 - 1;

// An attribute as a number only when the whole text parses; a missing key, empty text, trailing
// characters such as "12abc", an out-of-range value or a non-finite one all give nothing.
std::optional<double> number(const SupplyAttributes& attributes, const std::string& key) {
    const auto found = attributes.find(key);
    if (found == attributes.end() || found->second.empty())
        return std::nullopt;
    const char* text = found->second.c_str();
    char* end = nullptr;
    // strtod sets errno only on failure, so it is cleared first to tell a fresh ERANGE from an old
    // one.
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A missing key reads as empty text, which matches no status word or supply type.
std::string text(const SupplyAttributes& attributes, const std::string& key) {
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
}

// Exact, case-sensitive matches on the kernel's status words; anything else, empty included, is
// Unknown.
BatteryState stateFromStatus(const std::string& status) {
    if (status == "Discharging")
        return BatteryState::Discharging;
    if (status == "Charging")
        return BatteryState::Charging;
    if (status == "Full")
        return BatteryState::Full;
    if (status == "Not charging")
        return BatteryState::NotCharging;
    return BatteryState::Unknown;
}

// The capacity attribute wins when it is not negative; it is capped at 100 and rounded, so 101
// gives 100 and 42.5 gives 43. Otherwise the energy pair is tried before the charge pair, e.g.
// energy_now 30000000 over energy_full 40000000 gives 75.
std::optional<int> percentFrom(const SupplyAttributes& a) {
    if (auto capacity = number(a, "capacity"); capacity && *capacity >= 0)
        return static_cast<int>(std::lround(std::min(*capacity, 100.0)));
    for (const auto& [now, full] :
         {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        const auto n = number(a, now);
        const auto f = number(a, full);
        if (n && f && *n >= 0 && *f > 0)
            return static_cast<int>(std::lround(std::clamp(*n / *f * 100.0, 0.0, 100.0)));
    }
    return std::nullopt;
}

// Hours of amount at rate (energy in µWh over power in µW, or charge in µAh over
// current in µA). Some drivers sign the rate by direction, so only its size counts.
std::optional<int> minutesAtRate(std::optional<double> amount, std::optional<double> rate) {
    // A zero rate would divide by zero. A zero amount passes here but gives zero seconds, which
    // minutesFromSeconds turns into nothing. For example, 20000000 µWh at -10000000 µW is 2 hours,
    // 7200 seconds, 120 minutes.
    if (!amount || !rate || *amount < 0 || std::fabs(*rate) <= 0)
        return std::nullopt;
    return minutesFromSeconds(*amount / std::fabs(*rate) * 3600.0);
}

// The kernel's own time in seconds is tried first, then energy over power, then charge over
// current. Any state other than charging or discharging gives no time.
std::optional<int> minutesRemainingFrom(const SupplyAttributes& a, BatteryState state) {
    if (state == BatteryState::Discharging) {
        if (auto m = minutesFromSeconds(number(a, "time_to_empty_now")))
            return m;
        if (auto m = minutesAtRate(number(a, "energy_now"), number(a, "power_now")))
            return m;
        return minutesAtRate(number(a, "charge_now"), number(a, "current_now"));
    }
    if (state == BatteryState::Charging) {
        if (auto m = minutesFromSeconds(number(a, "time_to_full_now")))
            return m;
        // The amount still to charge, floored at zero when now exceeds full; zero then gives no
        // estimate.
        auto missing = [&](const char* full, const char* now) -> std::optional<double> {
            const auto f = number(a, full);
            const auto n = number(a, now);
            if (!f || !n)
                return std::nullopt;
            return std::max(*f - *n, 0.0);
        };
        if (auto m = minutesAtRate(missing("energy_full", "energy_now"), number(a, "power_now")))
            return m;
        return minutesAtRate(missing("charge_full", "charge_now"), number(a, "current_now"));
    }
    return std::nullopt;
}

// The battery's voltage in µV, to turn charge into energy; the design voltage
// first, as the present one moves with the charge.
std::optional<double> voltageFrom(const SupplyAttributes& a) {
    // The first of the three keys with a positive value wins.
    for (const char* key : {"voltage_min_design", "voltage_max_design", "voltage_now"})
        if (auto volts = number(a, key); volts && *volts > 0)
            return volts;
    return std::nullopt;
}

// Both amounts are needed, with full above zero; the rate may be missing and is kept as its size
// only.
std::optional<BatteryStore> storeFrom(const SupplyAttributes& a, const char* now, const char* full,
                                      const char* rate) {
    const auto n = number(a, now);
    const auto f = number(a, full);
    if (!n || !f || *n < 0 || *f <= 0)
        return std::nullopt;
    BatteryStore store{*n, *f, std::nullopt};
    if (auto r = number(a, rate))
        store.rate = std::fabs(*r);
    return store;
}

// The store scaled by factor (a voltage in V turns µAh into µWh, its inverse back).
BatteryStore scaled(const BatteryStore& store, double factor) {
    BatteryStore result{store.now * factor, store.full * factor, std::nullopt};
    if (store.rate)
        result.rate = *store.rate * factor;
    return result;
}

// Any charging battery makes the whole charging, before any discharging one. Full needs every
// battery full, so one Full and one Unknown battery give Unknown.
BatteryState combinedState(const std::vector<BatteryReading>& batteries) {
    auto any = [&](BatteryState state) {
        return std::any_of(batteries.begin(), batteries.end(),
                           [&](const BatteryReading& b) { return b.state == state; });
    };
    if (any(BatteryState::Charging))
        return BatteryState::Charging;
    if (any(BatteryState::Discharging))
        return BatteryState::Discharging;
    if (std::all_of(batteries.begin(), batteries.end(),
                    [](const BatteryReading& b) { return b.state == BatteryState::Full; }))
        return BatteryState::Full;
    if (any(BatteryState::NotCharging))
        return BatteryState::NotCharging;
    return BatteryState::Unknown;
}

// rateKnown turns false when a battery in the combined state has no rate, since the summed rate
// would then be too small to time from.
struct Total {
    BatteryStore store;
    bool rateKnown = true;
};

// Every battery's store in one unit added up; nothing when a battery lacks it.
// A battery doing what the whole does must give its rate; an idle one adds its
// rate where it has one.
std::optional<Total> totalOf(const std::vector<BatteryReading>& batteries,
                             std::optional<BatteryStore> BatteryReading::*unit,
                             BatteryState state) {
    Total total;
    // Set to zero so that it holds a value from the start, which lets rates be added in and
    // combineBatteries read it without a check.
    total.store.rate = 0.0;
    for (const BatteryReading& battery : batteries) {
        // The member pointer picks the energy or the charge store of each battery.
        const std::optional<BatteryStore>& store = battery.*unit;
        // A single battery without this unit voids the whole total, so the caller falls back to
        // the other unit.
        if (!store)
            return std::nullopt;
        total.store.now += store->now;
        total.store.full += store->full;
        if (store->rate)
            *total.store.rate += *store->rate;
        else if (battery.state == state)
            total.rateKnown = false;
    }
    return total;
}

// Only the first line counts. Trailing spaces, tabs, CR and LF go first, then leading spaces and
// tabs; an all-blank line or a file that cannot be opened gives empty text.
std::string readTrimmed(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        return {};
    std::string value;
    std::getline(in, value);
    const auto last = value.find_last_not_of(" \t\r\n");
    value.erase(last == std::string::npos ? 0 : last + 1);
    const auto first = value.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first);
}

// The error_code form makes a missing or unreadable folder an empty map instead of an exception.
// Entries that are not regular files are skipped, and file names become the keys.
SupplyAttributes readAttributes(const std::filesystem::path& folder) {
    SupplyAttributes attributes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kind;
        if (!entry.is_regular_file(kind))
            continue;
        attributes[entry.path().filename().string()] = readTrimmed(entry.path());
    }
    return attributes;
}

// 312 minutes gives "5:12"; 65 gives "1:05", the zero padding the minutes.
std::string duration(int minutes) {
    std::ostringstream out;
    out << minutes / 60 << ':' << (minutes % 60 < 10 ? "0" : "") << minutes % 60;
    return out.str();
}

} // namespace

// Floors to whole minutes, so 119 seconds give 1. Zero, negative and non-finite times give
// nothing, and so does anything above 5999 minutes, the most that shows as 99:59.
std::optional<int> minutesFromSeconds(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return std::nullopt;
    const double minutes = std::floor(*seconds / 60.0);
    if (minutes > kLongestEstimateMinutes)
        return std::nullopt;
    return static_cast<int>(minutes);
}

// The state is read before the time because minutesRemainingFrom picks its keys by state.
BatteryReading batteryFromAttributes(const SupplyAttributes& attributes) {
    BatteryReading battery;
    battery.percent = percentFrom(attributes);
    battery.state = stateFromStatus(text(attributes, "status"));
    battery.minutesRemaining = minutesRemainingFrom(attributes, battery.state);
    battery.energy = storeFrom(attributes, "energy_now", "energy_full", "power_now");
    battery.charge = storeFrom(attributes, "charge_now", "charge_full", "current_now");
    // The voltage fills in whichever store is missing: µAh times V gives µWh, e.g. 3000000 µAh at
    // 11.4 V gives 34200000 µWh. voltageFrom returns only positive voltages, so the division by
    // volts is defined.
    if (const auto microvolts = voltageFrom(attributes)) {
        const double volts = *microvolts / 1e6;
        if (!battery.energy && battery.charge)
            battery.energy = scaled(*battery.charge, volts);
        if (!battery.charge && battery.energy)
            battery.charge = scaled(*battery.energy, 1.0 / volts);
    }
    return battery;
}

std::optional<BatteryReading> combineBatteries(const std::vector<BatteryReading>& batteries) {
    if (batteries.empty())
        return std::nullopt;
    // A lone battery is returned unchanged, with its own percent and the kernel's time.
    if (batteries.size() == 1)
        return batteries.front();

    BatteryReading combined;
    combined.state = combinedState(batteries);
    // Energy is tried first, and charge only when energy cannot be totalled; only the unit
    // actually used is set on the result.
    std::optional<Total> total = totalOf(batteries, &BatteryReading::energy, combined.state);
    if (total)
        combined.energy = total->store;
    else if ((total = totalOf(batteries, &BatteryReading::charge, combined.state)))
        combined.charge = total->store;

    if (total) {
        const BatteryStore& all = total->store;
        // Each full is above zero, so the division is defined. 30 of 40 and 10 of 60 give 40 of
        // 100, that is 40%, not the mean of 75% and 17%.
        combined.percent =
            static_cast<int>(std::lround(std::clamp(all.now / all.full * 100.0, 0.0, 100.0)));
        // A zero summed rate means no battery gave one, so no time is worked out.
        if (total->rateKnown && *all.rate > 0) {
            if (combined.state == BatteryState::Discharging)
                combined.minutesRemaining = minutesFromSeconds(all.now / *all.rate * 3600.0);
            else if (combined.state == BatteryState::Charging)
                combined.minutesRemaining =
                    minutesFromSeconds(std::max(all.full - all.now, 0.0) / *all.rate * 3600.0);
        }
        return combined;
    }

    // Sizes that cannot be compared: each battery that knows its percentage counts
    // the same, and no time is guessed.
    double sum = 0;
    // This fallback keeps the combined state; e.g. 80 and 51 average 65.5, which rounds to 66.
    int known = 0;
    for (const BatteryReading& battery : batteries)
        if (battery.percent) {
            sum += *battery.percent;
            ++known;
        }
    if (known > 0)
        combined.percent = static_cast<int>(std::lround(sum / known));
    return combined;
}

PowerReading readPowerSupplies(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    // Entries in the class folder are links to the devices, hence no is_directory filter
    // on the entry itself.
    for (const auto& entry : std::filesystem::directory_iterator(root, error))
        folders.push_back(entry.path());
    // Sorting the folders makes the batteries combine in the same order on every read.
    std::sort(folders.begin(), folders.end());

    PowerReading reading;
    std::vector<BatteryReading> batteries;
    for (const auto& folder : folders) {
        const SupplyAttributes attributes = readAttributes(folder);
        const std::string type = text(attributes, "type");
        // Mains and USB supplies only set the external-power flag; a missing online attribute
        // counts as offline.
        if (type == "Mains" || type == "USB") {
            if (number(attributes, "online").value_or(0) > 0)
                reading.onExternalPower = true;
            continue;
        }
        // Batteries of mice and keyboards have the scope "Device"; only the
        // machine's own batteries count.
        if (type != "Battery" || text(attributes, "scope") == "Device")
            continue;
        // A missing present attribute counts as present; only an explicit 0 skips the battery.
        if (number(attributes, "present").value_or(1) == 0)
            continue;
        batteries.push_back(batteryFromAttributes(attributes));
    }
    reading.battery = combineBatteries(batteries);
    return reading;
}

std::string batteryReport(const PowerReading& reading) {
    // Battery Power needs no online external supply and a discharging battery; every other case
    // reports AC Power.
    const bool onBattery = !reading.onExternalPower && reading.battery &&
                           reading.battery->state == BatteryState::Discharging;
    std::string report =
        std::string("Now drawing from '") + (onBattery ? "Battery Power" : "AC Power") + "'\n";
    if (!reading.battery)
        return report + " -No battery present\n";

    const BatteryReading& b = *reading.battery;
    std::string line = " -InternalBattery-0 (id=0)\t";
    // The percent is left out of the line when it is unknown.
    if (b.percent)
        line += std::to_string(*b.percent) + "%; ";
    const std::string remaining =
        b.minutesRemaining ? duration(*b.minutesRemaining) + " remaining" : "(no estimate)";
    switch (b.state) {
    case BatteryState::Discharging:
        line += "discharging; " + remaining + " ";
        break;
    case BatteryState::Charging:
        line += "charging; " + remaining + " ";
        break;
    case BatteryState::Full:
        // Full always shows 0:00, whatever minutesRemaining holds.
        line += "charged; 0:00 remaining ";
        break;
    case BatteryState::NotCharging:
        // Held below full by the machine: plugged in, yet not taking charge. The
        // words "not charging" would read as charging to anyone matching on
        // "charging", so the state is given without them.
        line += "AC attached; ";
        break;
    // Unknown adds nothing between the percent and "present: true".
    case BatteryState::Unknown:
        break;
    }
    return report + line + "present: true\n";
}

bool asksForBattery(const std::string& path, const std::vector<std::string>& arguments) {
    // Only this exact path with exactly these two arguments, in this order, matches.
    return path == "/usr/bin/pmset" && arguments == std::vector<std::string>{"-g", "batt"};
}

std::string batteryAnswer(const std::optional<PowerReading>& upower,
                          const std::filesystem::path& root) {
    // readPowerSupplies runs only when no UPower reading is given.
    return batteryReport(upower ? *upower : readPowerSupplies(root));
}

} // namespace kelvaro
