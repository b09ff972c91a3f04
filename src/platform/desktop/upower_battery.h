#pragma once

// The battery as UPower sees it: its display device, which combines every
// battery of the machine into one.
// Implements: reading the display device's properties from the system bus (or a
// bus at a given address) within a time limit, and turning them into a
// PowerReading. Does not implement: change notices, other UPower devices.

#include "chroma/power_supply.h"

#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kelvaro::desktop {

// The display device's properties (org.freedesktop.UPower.Device) as a reading;
// nothing when they are not usable: Percentage, State, IsPresent or Type missing
// or of another type, or a percentage that is not a number.
std::optional<PowerReading> readingFromDisplayDevice(const QVariantMap& properties);

class UPowerBattery {
public:
    // An empty address is the system bus. The time limit covers connecting and
    // the answer; after UPower has let it pass, it is not asked again for a while.
    explicit UPowerBattery(std::string busAddress = {},
                           std::chrono::milliseconds timeLimit = std::chrono::milliseconds(250),
                           std::chrono::seconds quietAfterTimeout = std::chrono::seconds(30));
    ~UPowerBattery();
    UPowerBattery(const UPowerBattery&) = delete;
    UPowerBattery& operator=(const UPowerBattery&) = delete;

    // UPower's reading; nothing when there is no bus, no UPower, an error, an
    // unusable answer, or no answer within the time limit. Blocks for at most
    // the time limit, on any thread.
    std::optional<PowerReading> read();

    // Whether a query that ran out of time is still waiting for the bus.
    bool waiting() const;

private:
    struct Query;
    std::string busAddress_;
    std::chrono::milliseconds timeLimit_;
    std::chrono::seconds quietAfterTimeout_;
    std::shared_ptr<Query> late_;
    std::chrono::steady_clock::time_point quietUntil_{};
};

} // namespace kelvaro::desktop
