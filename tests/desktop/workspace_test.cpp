// Wake notices through a private dbus-daemon standing in for the system bus,
// with a stand-in for logind that owns its name.

#include "app/app_delegate.h"
#include "platform/desktop/workspace.h"
#include "platform/headless/platform.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include "desktop/private_bus.h"
#include "desktop/x_server.h"

namespace kelvaro::desktop {
namespace {

using testing::PrivateBus;

// Sends logind's PrepareForSleep signal from the given connection: true for going to sleep, false
// for waking. A failed send ends only this helper, so callers go on after the failure is recorded.
void sendPrepareForSleep(QDBusConnection& from, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << sleeping;
    ASSERT_TRUE(from.send(signal));
}

// Two connections to the private bus. Only the first owns org.freedesktop.login1, so the same
// signal can come from logind or from a sender that is not logind.
class DesktopWake : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        ASSERT_FALSE(bus.address().empty());
        logind = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake-logind"));
        impostor = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "impostor"));
        ASSERT_TRUE(logind->isConnected());
        ASSERT_TRUE(logind->registerService("org.freedesktop.login1"));
    }
    // Qt hands back an existing connection when connectToBus is given a name already in use.
    // Disconnecting both names lets the next test's SetUp reach its own new bus instead of this
    // one.
    void TearDown() override {
        logind.reset();
        impostor.reset();
        QDBusConnection::disconnectFromBus("fake-logind");
        QDBusConnection::disconnectFromBus("impostor");
    }

    PrivateBus bus;
    std::unique_ptr<QDBusConnection> logind;
    std::unique_ptr<QDBusConnection> impostor;
};

TEST_F(DesktopWake, OnlyLogindsWakeSignalIsAWake) {
    DesktopWorkspace workspace(bus.address());
    ASSERT_TRUE(workspace.listening());
    int wakes = 0;
    workspace.addWakeObserver([&] { ++wakes; });

    sendPrepareForSleep(*logind, true);    // going to sleep
    // Had the workspace taken this waking signal as a wake, the count below would be 2.
    sendPrepareForSleep(*impostor, false); // not logind
    // A marker after both: once it has arrived, so have they.
    sendPrepareForSleep(*logind, false);
    EXPECT_TRUE(testing::pumpUntil([&] { return wakes > 0; }));
    // Keeps pumping after the first wake so that a late second wake would still be counted before
    // the check.
    testing::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(wakes, 1);
}

TEST_F(DesktopWake, TheCorrectionIsReappliedTwoSecondsAfterWaking) {
    headless::HeadlessPlatform host;
    DesktopWorkspace workspace(bus.address());
    Platform platform{host.runLoop,   host.defaults,       host.display,
                      host.pointer,   host.screens,        host.keyTap,
                      host.hid,       workspace,           host.loginItems,
                      host.processes, host.standardOutput, host.application};
    AppDelegate app(platform);
    app.applicationDidFinishLaunching();
    // Moves the simulated run loop well past launch, so the formula calls launch makes are in the
    // baseline.
    host.runLoop.advance(20.0);
    const std::size_t applied = host.display.formulaCalls.size();

    // The wake arrives through the Qt event loop and shows up as a new block on the simulated run
    // loop. Waiting for it keeps the timing below from starting too early.
    const std::size_t pending = host.runLoop.pendingBlocks();
    sendPrepareForSleep(*logind, false);
    ASSERT_TRUE(testing::pumpUntil([&] { return host.runLoop.pendingBlocks() > pending; }));
    // At 1.9 s nothing has been applied yet; at 2.0 s there is exactly one more formula call.
    host.runLoop.advance(1.9);
    EXPECT_EQ(host.display.formulaCalls.size(), applied);
    host.runLoop.advance(0.1);
    EXPECT_EQ(host.display.formulaCalls.size(), applied + 1);
}

TEST(DesktopWakeWithoutBus, RunsWithoutWakeNoticesAndSaysSoOnce) {
    testing::ensureApplication();
    ::testing::internal::CaptureStderr();
    DesktopWorkspace workspace("unix:path=/nonexistent/kelvaro-bus");
    // Adding an observer after the failed connection must not print a second line.
    workspace.addWakeObserver([] {});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(workspace.listening());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("without wake notices"), std::string::npos) << said;
}

} // namespace
} // namespace kelvaro::desktop
