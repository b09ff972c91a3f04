#include "app/app_fixture.h"
#include "platform/file_preferences.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// A disk in the test's hands, standing in for the store's sync step. It keeps
// the text of every file it is asked to make durable, answers ENOSPC while
// full, and while shut holds the writing thread there until it is opened.
class Disk {
public:
    int sync(int fd) {
        std::ifstream in("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::unique_lock lock(mutex_);
        synced_.push_back(text.str());
        changed_.notify_all();
        if (shut_ && std::this_thread::get_id() == testThread_)
            ADD_FAILURE() << "the thread that sets values waits for the disk";
        else
            changed_.wait(lock, [this] { return !shut_; });
        if (full_) {
            errno = ENOSPC;
            return -1;
        }
        return ::fsync(fd);
    }

    void shut() { set(shut_, true); }
    void open() { set(shut_, false); }
    void fill(bool full) { set(full_, full); }

    // Waits until the sync step has been reached n times in all.
    bool waitForSyncs(size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return synced_.size() >= n; });
    }
    std::vector<std::string> synced() {
        std::lock_guard lock(mutex_);
        return synced_;
    }

private:
    void set(bool& flag, bool value) {
        std::lock_guard lock(mutex_);
        flag = value;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool shut_ = false;
    bool full_ = false;
    std::vector<std::string> synced_;
    const std::thread::id testThread_ = std::this_thread::get_id();
};

class PreferencesOnDisk : public FilePreferences {
public:
    PreferencesOnDisk(fs::path file, RunLoop* loop, ErrorSink errors, Disk& disk)
        : FilePreferences(std::move(file), loop, std::move(errors),
                          [&disk](int fd) { return disk.sync(fd); }) {}
};

// One key of a preference file's text.
std::optional<PropertyValue> valueIn(const std::string& text, const std::string& key) {
    PropertyDictionary values;
    std::map<std::string, std::string> unknown;
    if (!parsePreferencesJson(text, values, unknown) || !values.count(key))
        return std::nullopt;
    return values.at(key);
}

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
    std::unique_ptr<FilePreferences> openOnDisk(RunLoop* loop) {
        return std::make_unique<PreferencesOnDisk>(
            file, loop, [this](const std::string& l) { errors.push_back(l); }, disk);
    }

    fs::path dir;
    fs::path file;
    std::vector<std::string> errors;
    Disk disk;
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
    EXPECT_TRUE(store->flush()); // the write itself happens on the store's own thread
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
    const std::string good = R"({"NeverHide": true, "CursorTimeout": 5})";
    const fs::path temp = file.string() + ".tmp";
    struct Fault {
        const char* name;
        const char* cause; // in the error line
        std::function<void(bool)> set;
    };
    const Fault faults[] = {
        // Fails every write, even as root.
        {"a directory in the temporary file's place", "Is a directory",
         [&](bool on) {
             if (on)
                 fs::create_directories(temp);
             else
                 fs::remove_all(temp);
         }},
        {"a full disk", std::strerror(ENOSPC), [&](bool on) { disk.fill(on); }},
    };
    for (const Fault& fault : faults)
        for (const bool onWriterThread : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (onWriterThread ? ", writer thread" : ""));
            errors.clear();
            fs::remove_all(dir);
            write(good);
            headless::VirtualRunLoop loop;
            auto store = openOnDisk(onWriterThread ? &loop : nullptr);
            fault.set(true);
            store->setDouble("CursorTimeout", 9);
            loop.drainMainQueue();
            store->setDouble("CursorTimeout", 10);
            loop.drainMainQueue();
            EXPECT_FALSE(store->flush());
            EXPECT_EQ(read(), good);
            EXPECT_FALSE(fs::is_regular_file(temp));
            ASSERT_EQ(errors.size(), 1u); // for the whole run of failures
            EXPECT_NE(errors[0].find(fault.cause), std::string::npos) << errors[0];
            EXPECT_EQ(store->doubleForKey("CursorTimeout"), 10); // memory goes on

            // The next write tries again, with everything.
            fault.set(false);
            EXPECT_TRUE(store->flush());
            auto again = open();
            EXPECT_EQ(again->doubleForKey("CursorTimeout"), 10);
            EXPECT_EQ(again->objectForKey("NeverHide"), PropertyValue(true));
            EXPECT_EQ(errors.size(), 1u);
        }
}

TEST_F(FilePreferencesTest, ASlowDiskHoldsUpNoActionAndOnlyTheNewestWaitingValuesAreWritten) {
    headless::VirtualRunLoop loop;
    auto store = openOnDisk(&loop);
    disk.shut();
    store->setDouble("CursorTimeout", 5);
    loop.drainMainQueue();
    ASSERT_TRUE(disk.waitForSyncs(1));

    // Actions go on while that write is stuck on the disk, each with its own write queued.
    for (int seconds = 6; seconds <= 9; ++seconds) {
        store->setDouble("CursorTimeout", seconds);
        store->setBool("NeverHide", seconds % 2 == 1);
        loop.drainMainQueue();
    }
    EXPECT_EQ(store->doubleForKey("CursorTimeout"), 9);
    EXPECT_EQ(store->writeCount(), 0);
    EXPECT_FALSE(fs::exists(file));

    disk.open();
    EXPECT_TRUE(store->flush());
    const std::vector<std::string> written = disk.synced();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(valueIn(written[0], "CursorTimeout"), PropertyValue(5));
    EXPECT_EQ(read(), written[1]);
    EXPECT_EQ(valueIn(read(), "CursorTimeout"), PropertyValue(9));
    EXPECT_EQ(valueIn(read(), "NeverHide"), PropertyValue(true));
    EXPECT_EQ(store->writeCount(), 2);

    // A flush right after a set writes it; the write it queued finds nothing left.
    store->setDouble("CursorTimeout", 10);
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(valueIn(read(), "CursorTimeout"), PropertyValue(10));
    loop.drainMainQueue();
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(store->writeCount(), 3);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FilePreferencesTest, ClosingTheStoreDuringAWriteWaitsAndWritesTheNewestValues) {
    headless::VirtualRunLoop loop;
    auto store = openOnDisk(&loop);
    disk.shut();
    store->setDouble("CursorTimeout", 5);
    loop.drainMainQueue();
    ASSERT_TRUE(disk.waitForSyncs(1));
    store->setDouble("CursorTimeout", 6); // its write still queued

    std::thread closing([&] { store.reset(); });
    disk.open();
    closing.join();
    EXPECT_EQ(valueIn(read(), "CursorTimeout"), PropertyValue(6));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    loop.drainMainQueue(); // the queued write outlives the store and does nothing
    EXPECT_EQ(disk.synced().size(), 2u);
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
