// A Kelvaro stand-in for the key tap's end-to-end tests and its benchmark: the
// real AppDelegate with its keyboard lock, on the X11 key tap and the Qt run
// loop; every other service is the headless one, so the process needs no
// window of its own. It reads one command a line on standard input and answers
// each with one line on standard output once the main thread has run it:
//   block on | block off  clicks "Block Keyboard" when it is not yet so
//                         -> "block <0|1>" (the box's state afterwards)
//   pair                  clicks "Pair Keyboard" -> "pairing <0|1>"
//   status                -> "status <pairing status text>"
//   alert                 -> "alert <message text>|<informative text>" of the
//                         last alert shown, line feeds as "\n"; "alert" if none
//   stall <ms>            "stalling", then keeps the main thread busy that
//                         long -> "stalled"
//   cursor <seconds>      moves the cursor slider there as the user does, so
//                         its action stores "CursorTimeout" -> "cursor <value>"
// With KELVARO_PREFERENCES naming a file, the preferences are the real store
// on that file, written from the Qt run loop; otherwise they live in memory.
// It prints "ready" once launched. The first argument, when given, is the
// tap's answer time-out in milliseconds. Like Kelvaro, it starts a guardian
// (KELVARO_GUARDIAN names the program) with the same time-out.

#include "app/app_delegate.h"
#include "platform/desktop/guardian_link.h"
#include "platform/desktop/key_tap.h"
#include "platform/desktop/run_loop.h"
#include "platform/file_preferences.h"
#include "platform/headless/platform.h"

#include "desktop/stdin_commands.h"
#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

using namespace kelvaro;

namespace {

void answer(const std::string& line) {
    std::cout << line << std::endl;
}

void run(AppDelegate& app, const std::string& command) {
    if (command == "block on" || command == "block off") {
        if (app.lockCheckbox->isOn() != (command == "block on"))
            app.lockCheckbox->performClick();
        answer(std::string("block ") + (app.lockCheckbox->isOn() ? "1" : "0"));
    } else if (command == "pair") {
        app.pairBtn->performClick();
        answer(std::string("pairing ") + (app.isPairing ? "1" : "0"));
    } else if (command == "status") {
        answer("status " + app.dongleStatusLabel->stringValue());
    } else if (command == "alert") {
        const auto& alerts =
            dynamic_cast<headless::HeadlessApplication&>(app.platform().application).alerts;
        std::string line = "alert";
        if (!alerts.empty()) {
            line += " " + alerts.back().messageText + "|";
            for (const char c : alerts.back().informativeText)
                line += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        answer(line);
    } else if (command.rfind("stall ", 0) == 0) {
        answer("stalling");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(command.substr(6))));
        answer("stalled");
    } else if (command.rfind("cursor ", 0) == 0) {
        app.slider->setDoubleValueFromUser(std::strtod(command.c_str() + 7, nullptr));
        std::ostringstream value;
        value << app.slider->doubleValue();
        answer("cursor " + value.str());
    } else {
        answer("unknown " + command);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qtApplication(argc, argv);
    const int answerTimeout = argc > 1 ? std::stoi(argv[1]) : 3000;

    headless::HeadlessPlatform services;
    desktop::QtRunLoop runLoop;
    desktop::GuardianLink guardian{desktop::GuardianLink::defaultProgram(),
                                   std::chrono::milliseconds(answerTimeout)};
    desktop::X11KeyTap keyTap{std::chrono::milliseconds(answerTimeout), &guardian};
    std::unique_ptr<FilePreferences> file;
    if (const char* path = std::getenv("KELVARO_PREFERENCES"); path && *path)
        file = std::make_unique<FilePreferences>(path, &runLoop);
    Platform platform{runLoop,
                      file ? static_cast<Preferences&>(*file) : services.defaults,
                      services.display,
                      services.pointer,
                      services.screens,
                      keyTap,
                      services.hid,
                      services.workspace,
                      services.loginItems,
                      services.processes,
                      services.standardOutput,
                      services.application};
    AppDelegate app(platform);
    app.applicationDidFinishLaunching();

    kelvaro::testing::StdinCommands commands(
        [&](const std::string& command) { run(app, command); });
    answer("ready");
    return qtApplication.exec();
}
