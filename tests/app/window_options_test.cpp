/*
 * Tests the Always on Top and Run at Startup checkboxes of the main window. Always on Top only
 * switches the window level between floating and normal. Run at Startup uses the login-item
 * service from platform version 13 onward, and System Events scripts below that. A refused
 * registration prints one line and leaves both the checkbox and the stored value as they were.
 */
#include "app/app_fixture.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

using testing::LaunchedApp;

TEST(WindowOptions, AlwaysOnTopSwitchesTheLevelOnly) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    // A snapshot of every stored preference, to show that toggling the level writes nothing.
    const auto before = launched.hp.defaults.values();
    app.alwaysOnTopCheckbox->performClick();
    EXPECT_EQ(app.window->level(), kWindowLevelNormal);
    app.alwaysOnTopCheckbox->performClick();
    EXPECT_EQ(app.window->level(), kWindowLevelFloating);
    EXPECT_EQ(launched.hp.defaults.values(), before);
}

TEST(WindowOptions, RunAtStartupRegistersOnCurrentPlatforms) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    app.startupCheckbox->performClick();
    app.startupCheckbox->performClick();
    // Two clicks register and then unregister, ending off and stored false; this route prints
    // nothing and runs no script.
    EXPECT_EQ(launched.hp.loginItems.serviceCalls,
              (std::vector<std::string>{"register", "unregister"}));
    EXPECT_FALSE(app.startupCheckbox->isOn());
    EXPECT_EQ(launched.hp.defaults.objectForKey("RunAtStartup"), PropertyValue(false));
    EXPECT_TRUE(launched.hp.standardOutput.lines.empty());
    EXPECT_TRUE(launched.hp.loginItems.compiled.empty());
}

TEST(WindowOptions, RefusedRegistrationRevertsWithOneLine) {
    for (bool startOn : {false, true}) {
        LaunchedApp launched;
        launched.hp.defaults.setBool("RunAtStartup", startOn);
        AppDelegate& app = launched.launch();
        // The failure is set after launch so that only the click's call is refused; the test runs
        // from both starting states.
        launched.hp.loginItems.failure = "Operation not permitted";
        app.startupCheckbox->performClick();
        EXPECT_EQ(
            launched.hp.standardOutput.lines,
            std::vector<std::string>{"Failed to change startup status: Operation not permitted"});
        EXPECT_EQ(app.startupCheckbox->isOn(), startOn);
        EXPECT_EQ(launched.hp.defaults.objectForKey("RunAtStartup"), PropertyValue(startOn));
    }
}

TEST(WindowOptions, OlderPlatformsRunTheScriptsAsWritten) {
    const std::string adding = "tell application \"System Events\"\n"
                               "    if not (exists login item \"Kelvaro\") then\n"
                               "        make login item at end with properties "
                               "{path:\"/Applications/Kelvaro.app\", hidden:false}\n"
                               "    end if\n"
                               "end tell";
    const std::string removing = "tell application \"System Events\"\n"
                                 "    if exists login item \"Kelvaro\" then\n"
                                 "        delete login item \"Kelvaro\"\n"
                                 "    end if\n"
                                 "end tell";
    // The failure is set but never reached, since the script route does not consult it. Both
    // 12.6.0 and 10.15.7 run the adding and then the removing script verbatim.
    for (PlatformVersion version : {PlatformVersion{12, 6, 0}, PlatformVersion{10, 15, 7}}) {
        LaunchedApp launched;
        launched.hp.loginItems.version = version;
        launched.hp.loginItems.failure = "never used";
        AppDelegate& app = launched.launch();
        app.startupCheckbox->performClick();
        app.startupCheckbox->performClick();
        EXPECT_EQ(launched.hp.loginItems.executed, (std::vector<std::string>{adding, removing}));
        EXPECT_TRUE(launched.hp.loginItems.serviceCalls.empty());
        EXPECT_TRUE(launched.hp.standardOutput.lines.empty());
        EXPECT_EQ(launched.hp.defaults.objectForKey("RunAtStartup"), PropertyValue(false));
    }
}

// 13.0.0 is the first version to use the service, while 12.99.99 stays on scripts. 26.1.0 also
// uses the service, so the choice turns on the major number alone.
TEST(WindowOptions, VersionBoundary) {
    struct Case {
        PlatformVersion version;
        bool service;
    };
    for (const Case& c :
         {Case{{13, 0, 0}, true}, Case{{12, 99, 99}, false}, Case{{26, 1, 0}, true}}) {
        LaunchedApp launched;
        launched.hp.loginItems.version = c.version;
        AppDelegate& app = launched.launch();
        app.startupCheckbox->performClick();
        EXPECT_EQ(launched.hp.loginItems.serviceCalls.size(), c.service ? 1u : 0u);
    }
}

} // namespace
} // namespace kelvaro
