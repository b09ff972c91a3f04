#pragma once

// The whole headless backend in one object. Constructing it installs its window
// server for the process; destroying it removes it.

#include "platform/headless/application.h"
#include "platform/headless/display.h"
#include "platform/headless/hid.h"
#include "platform/headless/key_tap.h"
#include "platform/headless/login_items.h"
#include "platform/headless/pointer.h"
#include "platform/headless/process_runner.h"
#include "platform/headless/run_loop.h"
#include "platform/headless/screens.h"
#include "platform/headless/standard_output.h"
#include "platform/headless/workspace.h"
#include "platform/platform.h"

namespace kelvaro::headless {

class HeadlessPlatform {
public:
    HeadlessPlatform();
    ~HeadlessPlatform();
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    VirtualRunLoop runLoop;
    MemoryPreferences defaults;
    HeadlessDisplay display;
    HeadlessPointer pointer{runLoop};
    HeadlessScreens screens;
    HeadlessKeyTap keyTap{runLoop};
    HeadlessHid hid;
    HeadlessWorkspace workspace;
    HeadlessLoginItems loginItems;
    HeadlessProcessRunner processes;
    HeadlessStandardOutput standardOutput;
    HeadlessApplication application{runLoop};

    // The services as the logic sees them; defaults may be swapped for another store.
    Platform platform(Preferences& store);
    Platform platform() { return platform(defaults); }
};

} // namespace kelvaro::headless
