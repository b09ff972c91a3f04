// Every desktop service that meets a failure says so in exactly one line on the
// error sink it was given, and nothing reaches standard error: failures
// provoked for real, on a private X server and with hostile files.

#include "desktop/qt_application.h"
#include "guardian/runtime_paths.h"
#include "guardian/saved_ramps.h"
#include "platform/desktop/display.h"
#include "platform/desktop/guardian_link.h"
#include "platform/desktop/instance_lock.h"
#include "platform/desktop/key_tap.h"
#include "platform/desktop/platform.h"
#include "platform/desktop/pointer.h"
#include "platform/desktop/sway_ipc.h"
#include "platform/desktop/sway_pointer.h"
#include "platform/desktop/wayland_gamma.h"
#include "platform/desktop/workspace.h"
#include "platform/error_sink.h"
#include "platform/file_preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x_keyboards.h"
#include "desktop/x_server.h"

namespace kelvaro::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a service said, from whichever thread it said it.
class Lines {
public:
    ErrorSink sink() {
        return [this](const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    // Waits, without running the Qt event loop, until a line has arrived.
    bool waitForOne(std::chrono::milliseconds patience = 10s) {
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        while (taken().empty()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// An environment variable set for a while, and put back.
class Setting {
public:
    Setting(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Setting() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Whether the keyboard device comes to float within a while: a slave keyboard
// some client grabs is listed as floating, so this is how a test sees the
// tap take it without trying a grab of its own.
bool floatsSoon(::Display* display, int device) {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        int count = 0;
        XIDeviceInfo* info = XIQueryDevice(display, device, &count);
        const bool floating = info && count == 1 && info->use == XIFloatingSlave;
        if (info)
            XIFreeDeviceInfo(info);
        if (floating)
            return true;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

class ErrorLines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        kelvaro::testing::qtApplication();
        std::string name = (fs::temp_directory_path() / "kelvaro-errors-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(name.data()));
        folder = name;
        // Paths with a line break in them, as a user's folder may have: the
        // line that names one must stay one line.
        hostile = folder / "line\nbreak";
        fs::create_directories(hostile);
    }
    void TearDown() override { fs::remove_all(folder); }

    testing::XServer server;
    fs::path folder;
    fs::path hostile;
};

TEST_F(ErrorLines, EachServiceSaysItsFailureInOneLineOnItsOwnSink) {
    struct Case {
        const char* service;
        std::function<void(Lines&)> provoke;
        const char* says;
    };
    const Case cases[] = {
        {"preference file",
         [&](Lines& lines) {
             // A folder where the file should be.
             fs::create_directories(hostile / "preferences.json");
             FilePreferences store(hostile / "preferences.json", nullptr, lines.sink());
         },
         "is not a regular file"},
        {"instance lock",
         [&](Lines& lines) {
             fs::create_directories(hostile / "instance-7.lock");
             InstanceLock lock(hostile, "7", 0ms, lines.sink());
             EXPECT_EQ(lock.state(), InstanceLock::State::Unlocked);
         },
         "running without the single-instance lock"},
        {"display",
         [&](Lines& lines) {
             // The own ramps a crashed run left, damaged.
             const auto runtime = guardian::runtimeFolder();
             ASSERT_TRUE(runtime);
             std::ofstream(
                 guardian::savedRampsFile(*runtime, guardian::displayKey(server.display().c_str())))
                 << "not ramps\n";
             X11Display display(nullptr, lines.sink());
             EXPECT_TRUE(display.available());
         },
         "does not hold colour ramps"},
        {"pointer",
         [&](Lines& lines) {
             const Setting nowhere("DISPLAY", ":kelvaro-none");
             X11Pointer pointer({}, lines.sink());
             EXPECT_FALSE(pointer.available());
         },
         "the pointer will not be hidden"},
        {"key tap",
         [&](Lines& lines) {
             // The main thread is busy (this test does not run the event loop)
             // while a held keyboard types: the tap gives the keyboards back.
             ::Display* typing = XOpenDisplay(nullptr);
             ASSERT_TRUE(typing);
             const testing::Keyboard keyboard = testing::addKeyboard(typing, "Errors");
             ASSERT_TRUE(keyboard.opened);
             {
                 X11KeyTap keyTap(100ms, nullptr, lines.sink());
                 const auto tap =
                     keyTap.tapCreate(~std::uint64_t{0}, [](const KeyEvent&) { return true; });
                 ASSERT_TRUE(tap);
                 keyTap.addToMainRunLoop(tap);
                 keyTap.tapHoldKeyboards(tap, true);
                 ASSERT_TRUE(floatsSoon(typing, keyboard.device)) << "the tap never took it";
                 XTestFakeDeviceKeyEvent(typing, keyboard.opened, 38, True, nullptr, 0,
                                         CurrentTime);
                 XTestFakeDeviceKeyEvent(typing, keyboard.opened, 38, False, nullptr, 0,
                                         CurrentTime);
                 XSync(typing, False);
                 EXPECT_TRUE(lines.waitForOne());
             }
             XCloseDevice(typing, keyboard.opened);
             XCloseDisplay(typing);
         },
         "keyboards given back"},
        {"wake notices",
         [&](Lines& lines) {
             DesktopWorkspace workspace("unix:path=" + (folder / "no-bus").string(), lines.sink());
             EXPECT_FALSE(workspace.listening());
         },
         "running without wake notices"},
        {"sway pointer",
         [&](Lines& lines) {
             SwayPointer pointer(std::make_unique<X11Pointer>(),
                                 std::make_unique<SwayIpc>((hostile / "sway-ipc.sock").string()),
                                 lines.sink());
             pointer.setIdleHideDelay(3.0);
             pointer.setIdleHideDelay(4.0);
         },
         "sway did not take \"seat * hide_cursor 3000\" (no answer)"},
        {"Wayland gamma",
         [&](Lines& lines) {
             WaylandGammaDisplay display((folder / "wayland-0").string(), lines.sink());
             EXPECT_FALSE(display.available());
         },
         "cannot connect to the Wayland compositor"},
        {"guardian",
         [&](Lines& lines) {
             GuardianLink link(hostile / "kelvaro-guardian", 3s, lines.sink());
             EXPECT_EQ(link.guardianPid(), -1);
         },
         "cannot start the guardian"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.service);
        Lines lines;
        ::testing::internal::CaptureStderr();
        row.provoke(lines);
        const std::string onStderr = ::testing::internal::GetCapturedStderr();
        const std::vector<std::string> said = lines.taken();
        EXPECT_EQ(onStderr, "");
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0].rfind("kelvaro: ", 0), 0u) << said[0];
        EXPECT_EQ(said[0].find('\n'), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(row.says), std::string::npos) << said[0];
    }
}

// The platform hands its sink to the services it makes: with no X server, a
// folder for a preference file and no guardian, they all say so there.
TEST_F(ErrorLines, TheDesktopPlatformHandsItsSinkToEveryService) {
    const Setting nowhere("DISPLAY", ":kelvaro-none");
    const Setting noGuardian("KELVARO_GUARDIAN", (hostile / "kelvaro-guardian").c_str());
    fs::create_directories(hostile / "preferences.json");
    Lines lines;
    ::testing::internal::CaptureStderr();
    std::vector<std::string> said;
    {
        DesktopPlatform desktop(hostile / "preferences.json", {}, lines.sink());
        said = lines.taken();
    }
    const std::string onStderr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(onStderr, "");
    for (const char* expected :
         {"is not a regular file", "cannot start the guardian", "the display will not be tinted",
          "the pointer will not be hidden"}) {
        EXPECT_EQ(std::count_if(said.begin(), said.end(),
                                [&](const std::string& line) {
                                    return line.find(expected) != std::string::npos;
                                }),
                  1)
            << expected << " in " << ::testing::PrintToString(said);
    }
    for (const std::string& line : said) {
        EXPECT_EQ(line.rfind("kelvaro: ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

} // namespace
} // namespace kelvaro::desktop
