// The battery from UPower's display device on the system bus.
// Implements: readingFromDisplayDevice, UPowerBattery. Does not implement: change
// notices, UPower's other devices, starting UPower beyond what the bus does itself.
// Known limit: a query stuck on a bus daemon that never answers also holds Qt's
// D-Bus thread, which Qt waits for when the process ends.

#include "platform/desktop/upower_battery.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kelvaro::desktop {

namespace {

const char* const kService = "org.freedesktop.UPower";
const char* const kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
const char* const kDeviceInterface = "org.freedesktop.UPower.Device";
const char* const kProperties = "org.freedesktop.DBus.Properties";

// UPower's device kinds and states, as its interface numbers them.
constexpr uint kTypeBattery = 2;
enum UPowerState : uint {
    kCharging = 1,
    kDischarging = 2,
    kEmpty = 3,
    kFullyCharged = 4,
    kPendingCharge = 5,
    kPendingDischarge = 6,
};

const QVariant* property(const QVariantMap& properties, const char* name, QMetaType::Type type) {
    const auto found = properties.find(QString::fromLatin1(name));
    if (found == properties.end() || found->metaType().id() != type)
        return nullptr;
    return &*found;
}

BatteryState stateFrom(uint state) {
    switch (state) {
    case kCharging:
        return BatteryState::Charging;
    case kDischarging:
    case kEmpty:
    case kPendingDischarge:
        return BatteryState::Discharging;
    case kFullyCharged:
        return BatteryState::Full;
    case kPendingCharge:
        // Plugged in and held below full.
        return BatteryState::NotCharging;
    default:
        return BatteryState::Unknown;
    }
}

std::optional<int> minutesFrom(const QVariantMap& properties, const char* name) {
    const QVariant* seconds = property(properties, name, QMetaType::LongLong);
    if (!seconds)
        return std::nullopt;
    return minutesFromSeconds(static_cast<double>(seconds->toLongLong()));
}

// Connects, asks and disconnects; a connection of its own, so that a query
// left behind by a time limit shares nothing with the next one.
std::optional<PowerReading> queryDisplayDevice(const std::string& busAddress,
                                               std::chrono::milliseconds timeLimit) {
    static std::atomic<int> queries{0};
    const QString name = QStringLiteral("kelvaro-upower-%1").arg(queries++);
    std::optional<PowerReading> reading;
    {
        QDBusConnection bus =
            busAddress.empty()
                ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                : QDBusConnection::connectToBus(QString::fromStdString(busAddress), name);
        if (bus.isConnected()) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(kService, kDisplayDevice, kProperties, "GetAll");
            call << QString::fromLatin1(kDeviceInterface);
            const QDBusMessage reply =
                bus.call(call, QDBus::Block, static_cast<int>(timeLimit.count()));
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == "a{sv}")
                reading = readingFromDisplayDevice(
                    qdbus_cast<QVariantMap>(reply.arguments().constFirst()));
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return reading;
}

} // namespace

std::optional<PowerReading> readingFromDisplayDevice(const QVariantMap& properties) {
    const QVariant* percentage = property(properties, "Percentage", QMetaType::Double);
    const QVariant* state = property(properties, "State", QMetaType::UInt);
    const QVariant* present = property(properties, "IsPresent", QMetaType::Bool);
    const QVariant* type = property(properties, "Type", QMetaType::UInt);
    if (!percentage || !state || !present || !type || !std::isfinite(percentage->toDouble()))
        return std::nullopt;

    PowerReading reading;
    // Without a battery the display device is of an unknown kind and not present.
    if (!present->toBool() || type->toUInt() != kTypeBattery) {
        reading.onExternalPower = true;
        return reading;
    }
    BatteryReading battery;
    battery.percent = static_cast<int>(std::lround(std::clamp(percentage->toDouble(), 0.0, 100.0)));
    battery.state = stateFrom(state->toUInt());
    if (battery.state == BatteryState::Discharging)
        battery.minutesRemaining = minutesFrom(properties, "TimeToEmpty");
    else if (battery.state == BatteryState::Charging)
        battery.minutesRemaining = minutesFrom(properties, "TimeToFull");
    reading.onExternalPower = battery.state != BatteryState::Discharging;
    reading.battery = battery;
    return reading;
}

struct UPowerBattery::Query {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<PowerReading> reading;
};

UPowerBattery::UPowerBattery(std::string busAddress, std::chrono::milliseconds timeLimit,
                             std::chrono::seconds quietAfterTimeout)
    : busAddress_(std::move(busAddress)), timeLimit_(timeLimit),
      quietAfterTimeout_(quietAfterTimeout) {}

// A query still waiting is left to end by itself: it owns what it uses.
UPowerBattery::~UPowerBattery() = default;

bool UPowerBattery::waiting() const {
    if (!late_)
        return false;
    std::lock_guard lock(late_->mutex);
    return !late_->done;
}

std::optional<PowerReading> UPowerBattery::read() {
    // Connecting to a bus whose daemon does not answer blocks for as long as it
    // does not: the bus library has no limit before the connection is made. A
    // caller on the main thread must never wait for that, so the query runs on
    // a thread of its own and the caller waits only for the time limit. While a
    // query that ran out of time still waits, and for a while after, no new one
    // starts: a held arrow key does not pay the time limit at every step.
    if (waiting() || std::chrono::steady_clock::now() < quietUntil_)
        return std::nullopt;
    late_.reset();

    auto query = std::make_shared<Query>();
    const auto deadline = std::chrono::steady_clock::now() + timeLimit_;
    try {
        // The bus's own limit well beyond the caller's, which Qt's timers may
        // end a little early: a UPower that does not answer is always one the
        // caller stopped waiting for, never an error in time.
        const auto busLimit =
            std::max<std::chrono::milliseconds>(4 * timeLimit_, std::chrono::seconds(1));
        std::thread([query, address = busAddress_, busLimit] {
            auto reading = queryDisplayDevice(address, busLimit);
            std::lock_guard lock(query->mutex);
            query->reading = std::move(reading);
            query->done = true;
            query->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }

    std::unique_lock lock(query->mutex);
    if (query->finished.wait_until(lock, deadline, [&] { return query->done; }))
        return std::move(query->reading);
    late_ = query;
    quietUntil_ = std::chrono::steady_clock::now() + quietAfterTimeout_;
    return std::nullopt;
}

} // namespace kelvaro::desktop
