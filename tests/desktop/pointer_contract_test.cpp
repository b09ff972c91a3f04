// What every pointer promises the logic, run on the headless stand-in and on
// the X11 pointer of a private X server: only movement counts as use, a warp
// is no movement, and a pointer hidden until it moves shows when it moves.

#include "platform/desktop/pointer.h"
#include "platform/headless/pointer.h"
#include "platform/headless/run_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "desktop/contract.h"
#include "desktop/x_server.h"

namespace kelvaro {
namespace {

// The stand-in: the test is the user.
struct HeadlessUser {
    static constexpr const char* name = "Headless";
    headless::VirtualRunLoop clock;
    headless::HeadlessPointer pointer{clock};

    bool ready() const { return true; }
    void moveTo(int x, int y) { pointer.moveMouse({double(x), double(y)}); }
    void pressKeyAndClick() { pointer.pressKey(); }
    bool hidden() const { return !pointer.visible; }
    bool shownAfterMoving() const { return pointer.visible; }
    Point position() const { return pointer.position; }
};

// A user on a private X server, typing and moving through XTest; the pointer
// reads the server at the clock's current (virtual) moment.
struct X11User {
    static constexpr const char* name = "X11";
    desktop::testing::XServer server;
    headless::VirtualRunLoop clock;
    std::unique_ptr<desktop::testing::OtherClient> user;
    std::unique_ptr<desktop::X11Pointer> pointer;

    X11User() {
        if (!server.running())
            return;
        desktop::testing::ensureApplication();
        user = std::make_unique<desktop::testing::OtherClient>();
        pointer = std::make_unique<desktop::X11Pointer>([this] { return clock.now(); });
    }
    bool ready() const { return pointer && pointer->available(); }
    void moveTo(int x, int y) {
        user->moveTo(x, y);
        pointer->update();
    }
    void pressKeyAndClick() {
        user->pressKey();
        user->click(); // buttons 1, 4 and 5: a click and the scroll wheel
        pointer->update();
    }
    bool hidden() const { return pointer->hidden(); }
    bool shownAfterMoving() const {
        return desktop::testing::pumpUntil([&] { return !pointer->hidden(); });
    }
    Point position() const {
        int x = 0, y = 0;
        user->pointerPosition(x, y);
        return {double(x), double(y)};
    }
};

template <class User> class PointerContract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(user.ready()); }
    double idle() {
        return pointerOf().secondsSinceLastEventType(kEventSourceStateCombined,
                                                     kEventTypeMouseMoved);
    }
    Pointer& pointerOf() {
        if constexpr (std::is_same_v<User, HeadlessUser>)
            return user.pointer;
        else
            return *user.pointer;
    }
    User user;
};

using Users = ::testing::Types<HeadlessUser, X11User>;
TYPED_TEST_SUITE(PointerContract, Users, kelvaro::testing::BackendName);

TYPED_TEST(PointerContract, OnlyMovementResetsTheIdleTime) {
    auto& clock = this->user.clock;
    this->user.moveTo(100, 100);
    clock.advance(3.0);
    EXPECT_DOUBLE_EQ(this->idle(), 3.0);

    this->user.pressKeyAndClick();
    clock.advance(1.0);
    EXPECT_DOUBLE_EQ(this->idle(), 4.0);

    this->user.moveTo(140, 120);
    EXPECT_DOUBLE_EQ(this->idle(), 0.0);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(this->idle(), 0.5);
}

TYPED_TEST(PointerContract, AWarpIsNoMovementAndAMoveShowsTheHiddenPointer) {
    auto& clock = this->user.clock;
    this->user.moveTo(100, 100);
    this->pointerOf().warpMouseCursorPosition({500, 400});
    EXPECT_EQ(this->user.position().x, 500);
    EXPECT_EQ(this->user.position().y, 400);
    clock.advance(2.0);
    EXPECT_DOUBLE_EQ(this->idle(), 2.0);

    this->pointerOf().setHiddenUntilMouseMoves(true);
    EXPECT_TRUE(this->user.hidden());
    this->user.pressKeyAndClick();
    EXPECT_TRUE(this->user.hidden());
    this->user.moveTo(501, 400);
    EXPECT_TRUE(this->user.shownAfterMoving());

    this->pointerOf().setHiddenUntilMouseMoves(true);
    this->pointerOf().showCursor(0);
    EXPECT_FALSE(this->user.hidden());
}

} // namespace
} // namespace kelvaro
