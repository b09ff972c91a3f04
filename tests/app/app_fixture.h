#pragma once

// A launched application on the headless backend.

#include "app/app_delegate.h"
#include "platform/headless/platform.h"

#include <memory>

namespace kelvaro::testing {

struct LaunchedApp {
    explicit LaunchedApp(Preferences* store = nullptr) {
        platform = std::make_unique<Platform>(store ? hp.platform(*store) : hp.platform());
        app = std::make_unique<AppDelegate>(*platform);
    }
    AppDelegate& launch() {
        app->applicationDidFinishLaunching();
        return *app;
    }
    // Launches and lets the 20-second warm-up run out.
    AppDelegate& launchAndWarmUp() {
        launch();
        hp.runLoop.advance(20.0);
        return *app;
    }

    headless::HeadlessPlatform hp;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<AppDelegate> app;
};

} // namespace kelvaro::testing
