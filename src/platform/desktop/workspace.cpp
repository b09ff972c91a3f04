// Wake notices from systemd-logind.
// Implements: DesktopWorkspace. Does not implement: inhibitor locks (nothing
// needs to run before the machine sleeps), wake from other session managers.

#include "platform/desktop/workspace.h"

#include <QDBusConnection>
#include <QDBusError>

#include <atomic>

namespace kelvaro::desktop {

namespace {

const char* const kLogin1Service = "org.freedesktop.login1";
const char* const kLogin1Path = "/org/freedesktop/login1";
const char* const kLogin1Manager = "org.freedesktop.login1.Manager";

QDBusConnection busConnection(const std::string& address, const QString& name) {
    if (address.empty())
        return QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    return QDBusConnection::connectToBus(QString::fromStdString(address), name);
}

} // namespace

DesktopWorkspace::DesktopWorkspace(std::string busAddress, ErrorSink errors) {
    static std::atomic<int> connections{0};
    connectionName_ = "kelvaro-wake-" + std::to_string(connections++);
    const QString name = QString::fromStdString(connectionName_);
    QDBusConnection bus = busConnection(busAddress, name);
    if (!bus.isConnected()) {
        sayError(errors, "kelvaro: no system bus (" + bus.lastError().message().toStdString() +
                             "); running without wake notices");
        return;
    }
    // Only logind's own signal counts: the match names its service, so a signal of
    // that name from any other sender is not a wake.
    listening_ = bus.connect(kLogin1Service, kLogin1Path, kLogin1Manager, "PrepareForSleep", this,
                             SLOT(prepareForSleep(bool)));
    if (!listening_)
        sayError(errors, "kelvaro: cannot listen to logind on the system bus (" +
                             bus.lastError().message().toStdString() +
                             "); running without wake notices");
}

DesktopWorkspace::~DesktopWorkspace() {
    QDBusConnection::disconnectFromBus(QString::fromStdString(connectionName_));
}

void DesktopWorkspace::addWakeObserver(std::function<void()> observer) {
    observers_.push_back(std::move(observer));
}

void DesktopWorkspace::prepareForSleep(bool sleeping) {
    // The signal comes twice: true before sleeping, false after waking up.
    if (sleeping)
        return;
    const auto observers = observers_;
    for (const auto& observer : observers)
        observer();
}

} // namespace kelvaro::desktop
