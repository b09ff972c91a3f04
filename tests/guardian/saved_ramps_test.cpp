// The saved own ramps survive a crash only if the file reads back exactly, and
// a damaged or hostile file must never reach the display.

#include "guardian/guardian_messages.h"
#include "guardian/runtime_paths.h"
#include "guardian/saved_ramps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kelvaro::guardian {
namespace {

TEST(SavedRampsTest, ReadsBackWhatItWrote) {
    SavedCrtc big{63, {}, {}, {}};
    for (int i = 0; i < 1024; ++i) {
        big.red.push_back(static_cast<std::uint16_t>(i * 64));
        big.green.push_back(static_cast<std::uint16_t>(65535 - i));
        big.blue.push_back(0);
    }
    const std::vector<SavedCrtc> crtcs{{7, {0}, {65535}, {12}}, big};
    EXPECT_EQ(parseSavedRamps(formatSavedRamps(crtcs)), crtcs);
    EXPECT_EQ(parseSavedRamps(formatSavedRamps({})), std::vector<SavedCrtc>{});
}

TEST(SavedRampsTest, RefusesEveryDamagedFile) {
    const char* const cases[] = {
        "",
        "kelvaro-ramps 2\n",
        "kelvaro-ramps 1",                                         // no line end
        "kelvaro-ramps 1\ncrtc 7 2\n1 2\n3 4\n",                   // a ramp missing
        "kelvaro-ramps 1\ncrtc 7 2\n1 2\n3 4\n5\n",                // a ramp too short
        "kelvaro-ramps 1\ncrtc 7 2\n1 2\n3 4\n5 6 7\n",            // a ramp too long
        "kelvaro-ramps 1\ncrtc 7 1\n65536\n0\n0\n",                // a value out of range
        "kelvaro-ramps 1\ncrtc 7 1\n-1\n0\n0\n",                   // a sign
        "kelvaro-ramps 1\ncrtc 7 1\n1 \n0\n0\n",                   // a trailing space
        "kelvaro-ramps 1\ncrtc 7 0\n\n\n\n",                       // an empty ramp
        "kelvaro-ramps 1\ncrtc 0 1\n0\n0\n0\n",                    // no CRTC is 0
        "kelvaro-ramps 1\ncrtc 7 99999999\n0\n0\n0\n",             // larger than any display
        "kelvaro-ramps 1\ncrtc 7 1\n0\n0\n0\ncrtc 7 1\n0\n0\n0\n", // a CRTC twice
        "kelvaro-ramps 1\ncrtc 7 1\n0\n0\n0\ngarbage\n",
        "kelvaro-ramps 1\ncrtc 99999999999 1\n0\n0\n0\n",
    };
    for (const char* text : cases)
        EXPECT_FALSE(parseSavedRamps(text)) << text;
}

TEST(SavedRampsTest, AFileIsReplacedWholeAndReadOnlyWhenSmallAndRegular) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("kelvaro-ramps-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "ramps-0";
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    ASSERT_TRUE(writeFileAtomically(file, "second"));
    EXPECT_EQ(readSmallFile(file, 100), "second");
    EXPECT_FALSE(readSmallFile(file, 3));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    EXPECT_FALSE(readSmallFile(folder / "missing", 100));
    EXPECT_FALSE(readSmallFile(folder, 100));
    // A link planted where the file goes is not followed.
    std::filesystem::create_symlink(file, folder / "link");
    EXPECT_FALSE(readSmallFile(folder / "link", 100));

    std::string error;
    EXPECT_FALSE(writeFileAtomically(folder / "no" / "such" / "folder", "x", &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(GuardianMessagesTest, ReadsWhatKelvaroSendsAndNothingElse) {
    const Message messages[] = {RampsMessage{"/run/user/1000/kelvaro/ramps-0"},
                                TapMessage{0x1e00001},
                                TapMessage{0},
                                AliveMessage{},
                                KeysMessage{{}},
                                KeysMessage{{9, 38, 255}}};
    for (const auto& message : messages)
        EXPECT_EQ(parseMessage(formatMessage(message)), message) << formatMessage(message);

    const char* const refused[] = {
        "",         "alive ", "ramps relative/path", "ramps ", "tap", "tap -1", "tap 12x", "keys 7",
        "keys 256", "keys a", "keys 38  39",         "restore"};
    for (const char* text : refused)
        EXPECT_FALSE(parseMessage(text)) << text;
}

TEST(RuntimePathsTest, EachDisplayHasFilesOfItsOwn) {
    const std::pair<const char*, const char*> cases[] = {
        {":0", "0"},
        {":0.0", "0"},
        {":1.1", "1"},
        {"host:10.0", "host_10"},
        {"a.b.c:3", "a.b.c_3"},
        {"", "default"},
        {nullptr, "default"},
        {":0/../x", "0_"},
        {"unix:5", "unix_5"},
    };
    for (const auto& [display, key] : cases)
        EXPECT_EQ(displayKey(display), key) << (display ? display : "(none)");
}

TEST(RuntimePathsTest, TheFolderIsPrivateAndAnotherFolderIsRefused) {
    const auto base = std::filesystem::temp_directory_path() /
                      ("kelvaro-runtime-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);

    const auto folder = runtimeFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, base / "kelvaro");
    struct stat info {};
    ASSERT_EQ(stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder others may write to could hand Kelvaro a forged ramp file.
    chmod(folder->c_str(), 0777);
    std::string error;
    EXPECT_FALSE(runtimeFolder(&error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos);

    if (saved)
        setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(base);
}

} // namespace
} // namespace kelvaro::guardian
