// What every display promises the logic, run on the headless stand-in and on
// the X11 display of a private X server, whose ramps another client reads
// back: a formula becomes the ramps it names, a bad one is refused with the
// same answer and changes nothing, a restore brings back the colour found
// before the first change, and every registered callback hears of a
// reconfiguration. The X11 display's own ways (the saved ramps' file, a
// display that lost its CRTC, no server at all) are tested beside it.

#include "platform/desktop/display.h"
#include "platform/headless/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "desktop/contract.h"
#include "desktop/x_server.h"

namespace kelvaro {
namespace {

using Ramps = GammaRamps;

// Ramps of 256 entries the display shows as its own before the first change:
// not the identity, so that a restore to the identity would show.
Ramps ownColour() {
    Ramps ramps;
    for (int i = 0; i < 256; ++i) {
        ramps.red.push_back(std::uint16_t(i * 200));
        ramps.green.push_back(std::uint16_t(65535 - i * 150));
        ramps.blue.push_back(std::uint16_t(30000));
    }
    return ramps;
}

// The stand-in: the test is every other program.
struct HeadlessUser {
    static constexpr const char* name = "Headless";
    headless::HeadlessDisplay display;

    bool ready() const { return true; }
    void setOwnColour(const Ramps& ramps) { display.ramps = ramps; }
    Display& start() { return display; }
    Ramps shown() const { return display.ramps; }
    void changeMode() {
        display.postReconfiguration(display.mainDisplayID(),
                                    kDisplaySetModeFlag | kDisplayDesktopShapeChangedFlag);
    }
    bool waitUntil(const std::function<bool()>& done) { return done(); }
    void settle() {}
};

// The X11 display on a private X server; another client reads and sets the
// CRTC's ramps, and xrandr changes the screen.
struct X11User {
    static constexpr const char* name = "X11";
    desktop::testing::XServer server;
    std::unique_ptr<desktop::testing::OtherClient> other;
    std::unique_ptr<desktop::X11Display> display;

    X11User() {
        if (!server.running())
            return;
        desktop::testing::ensureApplication();
        other = std::make_unique<desktop::testing::OtherClient>();
    }
    bool ready() const { return other && other->display(); }
    void setOwnColour(const Ramps& ramps) { other->setGamma({ramps.red, ramps.green, ramps.blue}); }
    // The display takes what it finds when it starts as the display's own.
    Display& start() {
        display = std::make_unique<desktop::X11Display>();
        EXPECT_TRUE(display->available());
        return *display;
    }
    Ramps shown() const {
        const auto read = other->gamma();
        return {read.red, read.green, read.blue};
    }
    // The output takes a mode of 1024 x 768, and the screen that size.
    void changeMode() {
        for (int status : desktop::testing::switchScreenTo1024x768())
            EXPECT_EQ(status, 0);
    }
    bool waitUntil(const std::function<bool()>& done) { return desktop::testing::pumpUntil(done); }
    // Gives the server's notices time to come.
    void settle() {
        desktop::testing::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    }
};

template <class User> class DisplayContract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(user.ready()); }
    User user;
};

using Users = ::testing::Types<HeadlessUser, X11User>;
TYPED_TEST_SUITE(DisplayContract, Users, kelvaro::testing::BackendName);

struct Channel {
    float min, max, gamma;
};
struct Formula {
    Channel red, green, blue;
};

int apply(Display& display, DisplayID id, const Formula& f) {
    return display.setDisplayTransferByFormula(id, f.red.min, f.red.max, f.red.gamma, f.green.min,
                                               f.green.max, f.green.gamma, f.blue.min, f.blue.max,
                                               f.blue.gamma);
}

// The largest distance, in steps, between a ramp shown and its channel's
// formula written out here, apart from the code under test.
int worstStep(const std::vector<std::uint16_t>& ramp, const Channel& c) {
    const int size = static_cast<int>(ramp.size());
    int worst = size > 1 ? 0 : 65535;
    for (int i = 0; i < size; ++i) {
        const double v =
            c.min + (double(c.max) - c.min) * std::pow(double(i) / (size - 1), double(c.gamma));
        const auto expected = std::lround(std::clamp(v, 0.0, 1.0) * 65535.0);
        worst = std::max(worst, int(std::abs(ramp[i] - expected)));
    }
    return worst;
}

TYPED_TEST(DisplayContract, AFormulaForTheMainDisplayBecomesItsRamps) {
    Display& display = this->user.start();
    const DisplayID main = display.mainDisplayID();
    ASSERT_NE(main, 0u);
    EXPECT_EQ(display.mainDisplayID(), main);
    const struct Row {
        const char* what;
        Formula formula;
    } rows[] = {
        {"identity", {{0, 1, 1}, {0, 1, 1}, {0, 1, 1}}},
        {"warm", {{0, 1, 1}, {0, 0.85f, 1}, {0, 0.7f, 1}}},
        {"dim and steep", {{0, 0.25f, 3}, {0, 0.5f, 0.1f}, {0, 0.1f, 2}}},
        {"raised floor", {{0.2f, 0.9f, 1}, {0.1f, 1, 0.5f}, {0.5f, 0.5f, 1}}},
        {"gamma zero is flat at the top", {{0, 0.6f, 0}, {0, 1, 0}, {0.3f, 0.8f, 0}}},
        {"inverted", {{1, 0, 1}, {1, 0, 2}, {0.9f, 0.1f, 1}}},
        {"beyond 0..1 is clamped", {{-0.5f, 1.5f, 1}, {0, 2, 2}, {-1, 0.5f, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(apply(display, main, row.formula), kDisplaySuccess);
        const Ramps shown = this->user.shown();
        ASSERT_EQ(shown.red.size(), 256u);
        EXPECT_LE(worstStep(shown.red, row.formula.red), 1);
        EXPECT_LE(worstStep(shown.green, row.formula.green), 1);
        EXPECT_LE(worstStep(shown.blue, row.formula.blue), 1);
    }
}

TYPED_TEST(DisplayContract, ABadFormulaIsRefusedAndChangesNothing) {
    Display& display = this->user.start();
    const DisplayID main = display.mainDisplayID();
    const Formula warm{{0, 1, 1}, {0, 0.85f, 1}, {0, 0.7f, 1}};
    ASSERT_EQ(apply(display, main, warm), kDisplaySuccess);
    const Ramps tinted = this->user.shown();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct Row {
        const char* what;
        DisplayID display;
        Formula formula;
    } rows[] = {
        {"NaN minimum", main, {{nan, 1, 1}, {0, 1, 1}, {0, 1, 1}}},
        {"NaN gamma", main, {{0, 1, 1}, {0, 1, 1}, {0, 1, nan}}},
        {"infinite maximum", main, {{0, 1, 1}, {0, inf, 1}, {0, 1, 1}}},
        {"minus infinite minimum", main, {{0, 1, 1}, {0, 1, 1}, {-inf, 1, 1}}},
        {"infinite gamma", main, {{0, 1, inf}, {0, 1, 1}, {0, 1, 1}}},
        {"negative gamma", main, {{0, 1, 1}, {0, 1, -0.5f}, {0, 1, 1}}},
        {"no display", 0, warm},
        {"a display that is not there", main + 1, {{0, 1, 1}, {0, 1, 1}, {0, 1, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(apply(display, row.display, row.formula), kDisplayIllegalArgument);
        EXPECT_EQ(this->user.shown(), tinted);
    }
}

TYPED_TEST(DisplayContract, RestoringBringsBackTheColourFoundBeforeTheFirstChange) {
    const Ramps own = ownColour();
    this->user.setOwnColour(own);
    Display& display = this->user.start();
    ASSERT_EQ(this->user.shown(), own);

    ASSERT_EQ(apply(display, display.mainDisplayID(), {{0, 0.8f, 2}, {0, 0.68f, 2}, {0, 0.56f, 2}}),
              kDisplaySuccess);
    ASSERT_NE(this->user.shown(), own);
    display.restoreColorSyncSettings();
    EXPECT_EQ(this->user.shown(), own);

    // A second round puts back the same colour, not the tint of the first.
    ASSERT_EQ(apply(display, display.mainDisplayID(), {{0, 1, 1}, {0, 0.5f, 1}, {0, 0.5f, 1}}),
              kDisplaySuccess);
    display.restoreColorSyncSettings();
    display.restoreColorSyncSettings();
    EXPECT_EQ(this->user.shown(), own);
}

TYPED_TEST(DisplayContract, EveryCallbackHearsOfAModeChangeNamingTheMainDisplay) {
    Display& display = this->user.start();
    const DisplayID main = display.mainDisplayID();
    std::vector<DisplayID> first, second;
    display.registerReconfigurationCallback(
        [&](DisplayID id, std::uint32_t) { first.push_back(id); });
    display.registerReconfigurationCallback(
        [&](DisplayID id, std::uint32_t) { second.push_back(id); });
    // Setting ramps is no reconfiguration.
    ASSERT_EQ(apply(display, main, {{0, 1, 1}, {0, 0.85f, 1}, {0, 0.7f, 1}}), kDisplaySuccess);
    this->user.settle();
    EXPECT_TRUE(first.empty());

    this->user.changeMode();
    ASSERT_TRUE(this->user.waitUntil([&] { return !first.empty() && !second.empty(); }));
    EXPECT_EQ(first, second);
    for (DisplayID id : first)
        EXPECT_EQ(id, main);
}

} // namespace
} // namespace kelvaro
