// The pointer on a real X server: idle time from XInput2 raw motion, the hide
// until the next movement, the warp to the corner.

#include "app/app_delegate.h"
#include "platform/desktop/pointer.h"
#include "platform/headless/platform.h"

#include <gtest/gtest.h>

#include "desktop/x_server.h"

namespace kelvaro::desktop {
namespace {

using testing::OtherClient;
using testing::XServer;

class DesktopPointer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        testing::ensureApplication();
        user = std::make_unique<OtherClient>();
        pointer = std::make_unique<X11Pointer>([this] { return host.runLoop.now(); });
        ASSERT_TRUE(pointer->available());
    }

    double idle() const { return pointer->secondsSinceLastEventType(0, 5); }

    // What the event loop does when the connection has data: the pointer reads it
    // at the current (virtual) moment.
    void moveTo(int x, int y) {
        user->moveTo(x, y);
        pointer->update();
    }
    void pressKeyAndClick() {
        user->pressKey();
        user->click(); // buttons 1, 4 and 5: a click and the scroll wheel
        pointer->update();
    }

    XServer server;
    headless::HeadlessPlatform host;
    std::unique_ptr<OtherClient> user;
    std::unique_ptr<X11Pointer> pointer;
};

TEST_F(DesktopPointer, OnlyMovementResetsTheIdleTime) {
    moveTo(100, 100);
    host.runLoop.advance(3.0);
    EXPECT_DOUBLE_EQ(idle(), 3.0);

    pressKeyAndClick();
    host.runLoop.advance(1.0);
    EXPECT_DOUBLE_EQ(idle(), 4.0);

    // XTest reports motion to where the pointer already is; that is no movement.
    moveTo(100, 100);
    EXPECT_DOUBLE_EQ(idle(), 4.0);

    moveTo(101, 100);
    EXPECT_DOUBLE_EQ(idle(), 0.0);
    host.runLoop.advance(0.5);
    EXPECT_DOUBLE_EQ(idle(), 0.5);
}

TEST_F(DesktopPointer, WarpIsNoMovementAndTheNextMoveShowsTheHiddenPointer) {
    pointer->warpMouseCursorPosition({500, 400});
    int x = 0;
    int y = 0;
    user->pointerPosition(x, y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 400);
    host.runLoop.advance(2.0);
    EXPECT_DOUBLE_EQ(idle(), 2.0);

    pointer->setHiddenUntilMouseMoves(true);
    pointer->setHiddenUntilMouseMoves(true); // one outstanding hide, not two
    EXPECT_TRUE(pointer->hidden());
    user->moveTo(501, 400);
    // The pointer shows as soon as the movement is read, without an idle query.
    EXPECT_TRUE(testing::pumpUntil([&] { return !pointer->hidden(); }));

    pointer->setHiddenUntilMouseMoves(true);
    pointer->showCursor(0);
    EXPECT_FALSE(pointer->hidden());
    pointer->warpMouseCursorPosition({std::nan(""), 3});
    pointer->warpMouseCursorPosition({1e12, -1e12}); // clamped by the server, no overflow
    user->pointerPosition(x, y);
    EXPECT_EQ(x, 1919);
    EXPECT_EQ(y, 0);
}

TEST_F(DesktopPointer, IdleAppHidesThePointerAtTheCornerUntilItMoves) {
    Platform platform{host.runLoop,   host.defaults,       host.display,
                      *pointer,       host.screens,        host.keyTap,
                      host.hid,       host.workspace,      host.loginItems,
                      host.processes, host.standardOutput, host.application};
    AppDelegate app(platform);
    app.applicationDidFinishLaunching();
    app.slider->setDoubleValueFromUser(3);
    moveTo(200, 200);

    // Typing and clicking do not keep the pointer awake.
    for (int i = 0; i < 29; ++i) {
        host.runLoop.advance(0.1);
        pressKeyAndClick();
    }
    EXPECT_FALSE(pointer->hidden());
    host.runLoop.advance(0.15);
    EXPECT_TRUE(app.isHidden);
    EXPECT_TRUE(pointer->hidden());
    int x = 0;
    int y = 0;
    user->pointerPosition(x, y);
    EXPECT_EQ(x, 1919); // (1920, 1080) as given, clamped to the last pixel
    EXPECT_EQ(y, 1079);

    user->moveTo(1000, 500);
    EXPECT_TRUE(testing::pumpUntil([&] { return !pointer->hidden(); }));
    host.runLoop.advance(0.1);
    EXPECT_FALSE(app.isHidden);
}

} // namespace
} // namespace kelvaro::desktop
