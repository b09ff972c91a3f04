// The login item as an XDG autostart entry, in temporary folders.

#include "app/app_delegate.h"
#include "platform/desktop/login_items.h"
#include "platform/headless/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kelvaro::desktop {
namespace {

namespace fs = std::filesystem;

class LoginItemFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("kelvaro-login-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Ticking "run at login" with these items fails as the user sees it: one line on
    // standard output, the box and the stored key back off.
    static void expectTheBoxReverts(DesktopLoginItems& items, const std::string& error) {
        headless::HeadlessPlatform host;
        Platform platform{host.runLoop,   host.defaults,       host.display,
                          host.pointer,   host.screens,        host.keyTap,
                          host.hid,       host.workspace,      items,
                          host.processes, host.standardOutput, host.application};
        AppDelegate app(platform);
        app.applicationDidFinishLaunching();
        app.startupCheckbox->performClick();
        EXPECT_FALSE(app.startupCheckbox->isOn());
        EXPECT_FALSE(host.defaults.boolForKey("RunAtStartup"));
        ASSERT_EQ(host.standardOutput.lines.size(), 1u);
        EXPECT_EQ(host.standardOutput.lines[0], "Failed to change startup status: " + error);
    }

    fs::path root;
};

// Registering and unregistering as such are login_items_contract_test.cpp.
TEST_F(LoginItemFolder, TheEntryLivesInTheConfigurationHomeAndScriptsAreNotOffered) {
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    DesktopLoginItems items;
    EXPECT_TRUE(items.operatingSystemVersion().atLeast(13, 0, 0));
    EXPECT_FALSE(items.compileScript("tell application \"System Events\""));
    const fs::path entry = root / "autostart" / "kelvaro.desktop";
    EXPECT_EQ(items.entryPath(), entry);
    EXPECT_FALSE(items.registerMainApp());
    EXPECT_TRUE(fs::exists(entry));
}

TEST_F(LoginItemFolder, UnwritableFolderRevertsTheBoxWithTheDiagnosticLine) {
    // Root may write anywhere a mode allows nothing, so the folders are made
    // impossible instead: the autostart folder is a file, or lives in /proc.
    std::ofstream(root / "autostart") << "not a folder";
    const fs::path places[] = {root / "autostart", "/proc/kelvaro-autostart"};
    for (const fs::path& place : places) {
        SCOPED_TRACE(place.string());
        DesktopLoginItems items(place, "/usr/bin/kelvaro");
        const auto error = items.registerMainApp();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(place.string()), std::string::npos) << *error;

        expectTheBoxReverts(items, *error);
    }
    EXPECT_EQ(read(root / "autostart"), "not a folder");
}

TEST_F(LoginItemFolder, UnwritableBinaryPathRevertsTheBoxAndWritesNothing) {
    // A control character and bytes that are not UTF-8; every kind of path the
    // entry refuses is in tests/app/autostart_entry_test.cpp.
    for (const char* binary : {"/opt/two\nlines/kelvaro", "/opt/latin1-caf\xe9"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(binary)));
        DesktopLoginItems items(root / "autostart", binary);
        const auto error = items.registerMainApp();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->find('\n'), std::string::npos);
        expectTheBoxReverts(items, *error);
        EXPECT_FALSE(fs::exists(root / "autostart") && !fs::is_empty(root / "autostart"));
    }
}

} // namespace
} // namespace kelvaro::desktop
