// The display transfer formula on a real X server: ramps read back from the
// server, restore over a ramp that was there before, reconfiguration notices.

#include "app/app_delegate.h"
#include "platform/desktop/display.h"
#include "platform/headless/platform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "desktop/x_server.h"

namespace kelvaro::desktop {
namespace {

using testing::OtherClient;
using testing::Ramps;
using testing::XServer;

// The formula written out independently of the code under test.
std::uint16_t expectedEntry(int i, int size, double max, double gamma) {
    // Clamps to 0..1 before scaling to 16 bits. For example, i=255, size=256, gamma=1, max=0.85
    // gives 0.85*65535 = 55704.75, which rounds to 55705. At least two entries are needed because
    // of size-1.
    const double v = std::pow(double(i) / (size - 1), gamma) * max;
    return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

// The largest distance between a channel read back and its formula, in steps.
int worstStep(const std::vector<std::uint16_t>& channel, double max, double gamma) {
    // The result is in 16-bit ramp units, and an empty channel gives 0.
    int worst = 0;
    const int size = static_cast<int>(channel.size());
    for (int i = 0; i < size; ++i)
        worst =
            std::max(worst, std::abs(int(channel[i]) - int(expectedEntry(i, size, max, gamma))));
    return worst;
}

// The application on the headless backend, with the real display service.
class DesktopDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The other client is opened before launch() so that a test can put its own ramp on the
        // server before the display under test first reads it.
        ASSERT_TRUE(server.running());
        testing::ensureApplication();
        other = std::make_unique<OtherClient>();
        ASSERT_NE(other->display(), nullptr);
    }

    void launch() {
        display = std::make_unique<X11Display>();
        ASSERT_TRUE(display->available());
        // The callback is registered before the application starts, so notices counts every
        // reconfiguration from launch onward.
        display->registerReconfigurationCallback([this](DisplayID, std::uint32_t) { ++notices; });
        platform = std::make_unique<Platform>(
            Platform{host.runLoop, host.defaults, *display, host.pointer, host.screens, host.keyTap,
                     host.hid, host.workspace, host.loginItems, host.processes, host.standardOutput,
                     host.application});
        app = std::make_unique<AppDelegate>(*platform);
        app->applicationDidFinishLaunching();
        host.runLoop.advance(20.0); // the warm-up ends and the correction is applied
    }

    // Drives the sliders as user input would. Each call may apply the correction, and the final
    // ramp reflects all five values.
    void setSliders(double red, double green, double blue, double gamma, double bright) {
        app->redSlider->setDoubleValueFromUser(red);
        app->greenSlider->setDoubleValueFromUser(green);
        app->blueSlider->setDoubleValueFromUser(blue);
        app->gammaSlider->setDoubleValueFromUser(gamma);
        app->brightnessSlider->setDoubleValueFromUser(bright);
    }

    static int worst(const Ramps& ramps, double red, double green, double blue, double gamma) {
        return std::max({worstStep(ramps.red, red, gamma), worstStep(ramps.green, green, gamma),
                         worstStep(ramps.blue, blue, gamma)});
    }

    XServer server;
    std::unique_ptr<OtherClient> other;
    headless::HeadlessPlatform host;
    std::unique_ptr<X11Display> display;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AppDelegate> app;
    int notices = 0;
};

// Each row gives the slider values (0 to 100) and the expected per-channel maximum and exponent.
// In the rows, brightness scales every channel: red 50 at brightness 50 expects 0.25. The gamma
// slider values 0, 50, 75 and 100 expect exponents 0.1, 1, 2 and 3.
TEST_F(DesktopDisplay, WorkedRowsReachTheServerWithinOneStep) {
    launch();
    struct Row {
        double red, green, blue, gamma, bright;
        float redMax, greenMax, blueMax, exponent;
    } rows[] = {
        {100, 100, 100, 50, 100, 1.0f, 1.0f, 1.0f, 1.0f},
        {100, 85, 70, 50, 100, 1.0f, 0.85f, 0.7f, 1.0f},
        {100, 95, 85, 50, 100, 1.0f, 0.95f, 0.85f, 1.0f},
        {90, 95, 100, 50, 100, 0.9f, 0.95f, 1.0f, 1.0f},
        {50, 100, 100, 0, 50, 0.25f, 0.5f, 0.5f, 0.1f},
        {0, 0, 100, 100, 10, 0.0f, 0.0f, 0.1f, 3.0f},
        {100, 0, 0, 75, 100, 1.0f, 0.0f, 0.0f, 2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.red << ", " << row.green << ", " << row.blue
                                          << ", " << row.gamma << ", " << row.bright);
        setSliders(row.red, row.green, row.blue, row.gamma, row.bright);
        const Ramps ramps = other->gamma();
        // The formula check relies on 256 entries per channel.
        ASSERT_EQ(ramps.red.size(), 256u);
        // A tolerance of one step allows for rounding in both the code and the formula.
        EXPECT_LE(worst(ramps, row.redMax, row.greenMax, row.blueMax, row.exponent), 1);
    }
}

// The starting ramp is deliberately not an identity ramp. Red climbs to 51000, green falls to
// 27285 and blue is flat at 30000, so only a true restore matches it.
TEST_F(DesktopDisplay, ClosingTheWindowPutsBackTheRampFoundAtStart) {
    Ramps before;
    for (int i = 0; i < 256; ++i) {
        before.red.push_back(std::uint16_t(i * 200));
        before.green.push_back(std::uint16_t(65535 - i * 150));
        before.blue.push_back(std::uint16_t(30000));
    }
    other->setGamma(before);
    launch();
    setSliders(100, 85, 70, 75, 80);
    // Brightness 80 scales 1, 0.85 and 0.7 to 0.8, 0.68 and 0.56, and gamma slider 75 expects
    // exponent 2.
    ASSERT_LE(worst(other->gamma(), 0.8f, 0.68f, 0.56f, 2.0f), 1);

    // Closing the window must terminate the application and put back the ramp the server held
    // before launch.
    app->window->performClose();
    ASSERT_TRUE(host.application.terminated);
    const Ramps after = other->gamma();
    EXPECT_EQ(after.red, before.red);
    EXPECT_EQ(after.green, before.green);
    EXPECT_EQ(after.blue, before.blue);
}

TEST_F(DesktopDisplay, ModeChangeIsNoticedAndTheCorrectionComesBack) {
    launch();
    setSliders(100, 85, 70, 50, 100);
    ASSERT_EQ(notices, 0);

    // Adds a new mode and switches the output named screen to it, which makes the server send a
    // RandR reconfiguration.
    ASSERT_EQ(testing::runTool({"xrandr", "--newmode", "kelvaro-test", "50", "1024", "1100", "1200",
                                "1300", "768", "800", "850", "900"}),
              0);
    ASSERT_EQ(testing::runTool({"xrandr", "--addmode", "screen", "kelvaro-test"}), 0);
    ASSERT_EQ(testing::runTool({"xrandr", "--output", "screen", "--mode", "kelvaro-test"}), 0);
    EXPECT_TRUE(testing::pumpUntil([&] { return notices > 0; }));

    // Another program resets the ramp after the change.
    Ramps identity;
    for (int i = 0; i < 256; ++i)
        for (auto* channel : {&identity.red, &identity.green, &identity.blue})
            channel->push_back(std::uint16_t(i * 257));
    other->setGamma(identity);
    // After 1.9 s the reset ramp still stands; after another 0.1 s the correction is expected back
    // on the server.
    host.runLoop.advance(1.9);
    EXPECT_EQ(other->gamma().green, identity.green);

    host.runLoop.advance(0.1);
    EXPECT_LE(worst(other->gamma(), 1.0f, 0.85f, 0.7f, 1.0f), 1);
}

TEST_F(DesktopDisplay, ScreenSizeChangeIsNoticed) {
    launch();
    // Growing the framebuffer and switching the output off leaves it without a CRTC.
    ASSERT_EQ(testing::runTool({"xrandr", "--fb", "1920x1000", "--output", "screen", "--off"}), 0);
    EXPECT_TRUE(testing::pumpUntil([&] { return notices > 0; }));
    // The output lost its CRTC: there is no main display to tint, and nothing breaks.
    EXPECT_EQ(display->mainDisplayID(), 0u);
    // A nonzero result means the call was refused.
    EXPECT_NE(display->setDisplayTransferByFormula(0, 0, 1, 1, 0, 1, 1, 0, 1, 1), 0);
}

TEST(DesktopDisplayWithoutServer, SaysSoOnceAndRefusesToTint) {
    // Points DISPLAY at a server that does not exist, so the constructor must fail and print
    // exactly one line on standard error.
    setenv("DISPLAY", ":kelvaro-none", 1);
    ::testing::internal::CaptureStderr();
    X11Display display;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(display.available());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(display.mainDisplayID(), 0u);
    EXPECT_NE(display.setDisplayTransferByFormula(1, 0, 1, 1, 0, 1, 1, 0, 1, 1), 0);
    // Restoring on an unavailable display must simply return.
    display.restoreColorSyncSettings();
}

} // namespace
} // namespace kelvaro::desktop
