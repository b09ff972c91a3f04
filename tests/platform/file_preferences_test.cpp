#include "app/app_fixture.h"
#include "platform/file_preferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

class FilePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelvaro-prefs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "kelvaro" / "preferences.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string read() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::unique_ptr<FilePreferences> open(RunLoop* loop = nullptr) {
        return std::make_unique<FilePreferences>(
            file, loop, [this](const std::string& l) { errors.push_back(l); });
    }

    fs::path dir;
    fs::path file;
    std::vector<std::string> errors;
};

TEST_F(FilePreferencesTest, ValuesSurviveARestartWithTheirTypes) {
    {
        auto store = open();
        store->setBool("NeverHide", true);
        store->setDouble("CursorTimeout", 12.7);
        store->setString("AllowedKBID", "40");
        store->setObject("CustomColorPresets",
                         PropertyDictionary{{"Warm", PropertyDictionary{{"red", 90.5}}}});
        store->setObject("List", PropertyArray{1, "two", false});
        store->removeObjectForKey("List");
    }
    auto store = open();
    EXPECT_EQ(store->objectForKey("NeverHide"), PropertyValue(true));
    EXPECT_EQ(store->objectForKey("CursorTimeout"), PropertyValue(12.7));
    EXPECT_EQ(store->objectForKey("AllowedKBID"), PropertyValue("40"));
    EXPECT_EQ(store->dictionaryForKey("CustomColorPresets")->at("Warm").asDictionary().at("red"),
              PropertyValue(90.5));
    EXPECT_FALSE(store->find("List"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(FilePreferencesTest, OneActionIsOneWriteAndTheFileFollowsOnTheMainQueue) {
    headless::VirtualRunLoop loop;
    auto store = open(&loop);
    for (const char* key : {"a", "b", "c", "d", "e", "f", "g"})
        store->setDouble(key, 1);
    EXPECT_EQ(store->doubleForKey("g"), 1); // visible at once
    EXPECT_FALSE(fs::exists(file));
    loop.drainMainQueue();
    EXPECT_EQ(store->writeCount(), 1);
    EXPECT_NE(read().find("\"g\""), std::string::npos);
    store->setDouble("h", 2);
    store.reset(); // the final flush
    EXPECT_NE(read().find("\"h\""), std::string::npos);
}

TEST_F(FilePreferencesTest, WrongTypesReadAsAbsentForThatKeyOnly) {
    write(R"json({"EnableColorCorrection": "yes", "CustomColorPresets": [1, 2],
              "CursorTimeout": "fast", "SavedPreset": "Daylight (5600K)", "NeverHide": true,
              "Future": null, "lastChromaBrightness": 42})json");
    auto store = open();
    testing::LaunchedApp launched(store.get());
    AppDelegate& app = launched.launch();
    EXPECT_TRUE(app.enableColorCheckbox->isOn());
    EXPECT_EQ(app.slider->doubleValue(), 3.0);
    EXPECT_TRUE(app.neverCheckbox->isOn());
    EXPECT_FALSE(store->dictionaryForKey("CustomColorPresets"));
    EXPECT_EQ(store->objectForKey("SavedPreset"), PropertyValue("Daylight (5600K)"));
    EXPECT_EQ(store->doubleForKey("lastChromaBrightness"), 42);
    EXPECT_TRUE(errors.empty());

    // Keys the app did not change keep their stored values, even those it cannot read.
    store->flush();
    auto again = open();
    EXPECT_EQ(again->objectForKey("EnableColorCorrection"), PropertyValue("yes"));
    EXPECT_EQ(again->objectForKey("CustomColorPresets"), PropertyValue(PropertyArray{1, 2}));
    EXPECT_EQ(again->doubleForKey("lastChromaBrightness"), 42);
    EXPECT_NE(read().find("\"Future\": null"), std::string::npos);
}

TEST_F(FilePreferencesTest, UnparsableFilesAreKeptAsideAndTheStoreStartsEmpty) {
    for (const std::string& text :
         {std::string(R"({"NeverHide": tr)"), std::string("\x01\xff garbage"),
          std::string("[1, 2, 3]"), std::string("")}) {
        errors.clear();
        fs::remove_all(file.parent_path());
        write(text);
        auto store = open();
        EXPECT_TRUE(store->values().empty());
        ASSERT_EQ(errors.size(), 1u) << text;
        EXPECT_NE(errors[0].find("cannot be parsed"), std::string::npos);
        EXPECT_FALSE(fs::exists(file));
        int aside = 0;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind("preferences.json.corrupt-", 0) == 0) {
                ++aside;
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                EXPECT_EQ(s.str(), text);
            }
        EXPECT_EQ(aside, 1);
        testing::LaunchedApp launched(store.get());
        EXPECT_EQ(launched.launch().slider->doubleValue(), 3.0);
    }
}

TEST_F(FilePreferencesTest, AFailedWriteLeavesTheGoodFileAndOneLine) {
    write(R"({"NeverHide": true, "CursorTimeout": 5})");
    auto store = open();
    // A directory where the temporary file goes makes every write fail, even as root.
    fs::create_directories(file.string() + ".tmp");
    store->setDouble("CursorTimeout", 9);
    store->setDouble("CursorTimeout", 10);
    EXPECT_EQ(read(), R"({"NeverHide": true, "CursorTimeout": 5})");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(store->doubleForKey("CursorTimeout"), 10); // memory goes on

    fs::remove_all(file.string() + ".tmp");
    EXPECT_TRUE(store->flush());
    auto again = open();
    EXPECT_EQ(again->doubleForKey("CursorTimeout"), 10);
    EXPECT_EQ(again->objectForKey("NeverHide"), PropertyValue(true));
}

TEST_F(FilePreferencesTest, ExtremeNumbersDoNotCrashAndKeepTheirType) {
    write(R"({"CursorTimeout": 1e999, "lastChromaBrightness": -0, "Tiny": -1e999,
              "Big": 18446744073709551615})");
    auto store = open();
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(store->find("CursorTimeout"));
    EXPECT_EQ(store->doubleForKey("CursorTimeout"), std::numeric_limits<double>::max());
    EXPECT_EQ(store->doubleForKey("Tiny"), std::numeric_limits<double>::lowest());
    EXPECT_EQ(store->doubleForKey("lastChromaBrightness"), 0);
    store->setDouble("NaN", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(store->flush());
    auto again = open();
    for (const char* key : {"CursorTimeout", "lastChromaBrightness", "Tiny", "Big", "NaN"}) {
        ASSERT_TRUE(again->find(key)) << key;
        EXPECT_TRUE(again->find(key)->isNumber()) << key;
    }
    testing::LaunchedApp launched(again.get());
    EXPECT_EQ(launched.launch().slider->doubleValue(), 30);
}

TEST_F(FilePreferencesTest, DefaultPathFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(FilePreferences::defaultPath(), fs::path("/tmp/xdg-test/kelvaro/preferences.json"));
    ::setenv("XDG_CONFIG_HOME", "", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(FilePreferences::defaultPath(),
              fs::path("/home/someone/.config/kelvaro/preferences.json"));
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace kelvaro
