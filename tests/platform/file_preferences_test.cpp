/*
 * These tests exercise FilePreferences end to end. They cover values and their types across a
 * reopen, batching of writes through a run loop, unparsable, too-deep and non-file inputs, failed
 * writes, a slow disk, symlinks and file modes, and throttling of writes during a drag. Disk and
 * PreferencesWithFolderSync replace the store's file and folder sync steps, so a test can see the
 * text being made durable, inject ENOSPC or hold the writing thread. Each test gets its own
 * temporary folder from the fixture, routes every error line into one vector, and usually reopens
 * the file to check what reached disk.
 */
#include "app/app_fixture.h"
#include "platform/file_preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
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
        // The file's text is read through /proc/self/fd before waiting or failing. The record
        // therefore holds what was written, even when this sync then reports a full disk.
        std::ifstream in("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::unique_lock lock(mutex_);
        synced_.push_back(text.str());
        changed_.notify_all();
        // If the test thread reaches a shut disk, it would wait on itself forever, so this is
        // reported as a failure instead. Any other thread blocks here until open() clears the
        // flag.
        if (shut_ && std::this_thread::get_id() == testThread_)
            ADD_FAILURE() << "the thread that sets values waits for the disk";
        else
            changed_.wait(lock, [this] { return !shut_; });
        // full_ is checked after the wait, so calling fill while a sync is held still changes how
        // that sync ends.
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
        // After 60 seconds this returns false, so a writer that never arrives fails the assertion
        // instead of hanging the run.
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return synced_.size() >= n; });
    }
    // It returns a copy taken under the lock, so the caller can read it while the writer thread
    // keeps appending.
    std::vector<std::string> synced() {
        std::lock_guard lock(mutex_);
        return synced_;
    }

private:
    void set(bool& flag, bool value) {
        std::lock_guard lock(mutex_);
        // Notifying on every change wakes both a sync held in sync() and a caller waiting in
        // waitForSyncs.
        flag = value;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool shut_ = false;
    bool full_ = false;
    std::vector<std::string> synced_;
    // Disk is a fixture member, so this records the thread that runs the test body.
    const std::thread::id testThread_ = std::this_thread::get_id();
};

class PreferencesOnDisk : public FilePreferences {
public:
    // The only change is a sync hook that goes through the given Disk. The lambda keeps a
    // reference, so the Disk must outlive the store.
    PreferencesOnDisk(fs::path file, RunLoop* loop, ErrorSink errors, Disk& disk)
        : FilePreferences(std::move(file), loop, std::move(errors),
                          [&disk](int fd) { return disk.sync(fd); }) {}
};

// One key of a preference file's text.
std::optional<PropertyValue> valueIn(const std::string& text, const std::string& key) {
    PropertyDictionary values;
    std::map<std::string, std::string> unknown;
    // Unparsable text and a missing key both give nullopt. The second map the parser fills is not
    // used.
    if (!parsePreferencesJson(text, values, unknown) || !values.count(key))
        return std::nullopt;
    return values.at(key);
}

class FilePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test's name. The file's own folder is not
        // created here; write() or the store creates it.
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
    // Every store a test opens sends its error lines into the same vector. A test that reopens the
    // file therefore counts lines from both stores.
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
        // Setting a key and then removing it must leave the key absent after a reopen.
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
    // No file exists until the main queue runs, even though all seven values can already be read.
    EXPECT_FALSE(fs::exists(file));
    loop.drainMainQueue();
    EXPECT_TRUE(store->flush()); // the write itself happens on the store's own thread
    // A writeCount of 1 shows that the seven sets were merged into a single write.
    EXPECT_EQ(store->writeCount(), 1);
    EXPECT_NE(read().find("\"g\""), std::string::npos);
    store->setDouble("h", 2);
    // Destroying the store writes h, which was set after the last flush.
    store.reset(); // the final flush
    EXPECT_NE(read().find("\"h\""), std::string::npos);
}

TEST_F(FilePreferencesTest, WrongTypesReadAsAbsentForThatKeyOnly) {
    write(R"json({"EnableColorCorrection": "yes", "CustomColorPresets": [1, 2],
              "CursorTimeout": "fast", "SavedPreset": "Daylight (5600K)", "NeverHide": true,
              "Future": null, "lastChromaBrightness": 42})json");
    auto store = open();
    // Launching the app reads every key. CursorTimeout holds the text "fast", so the slider falls
    // back to 3.0. The well-typed NeverHide is read as stored.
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
    // The unknown key Future is written back with its null value.
    EXPECT_NE(read().find("\"Future\": null"), std::string::npos);
}

TEST_F(FilePreferencesTest, UnparsableFilesAreKeptAsideAndTheStoreStartsEmpty) {
    // The inputs are cut-off JSON, bytes that are not JSON, an array instead of an object, and
    // empty text. Each must be logged once and moved aside once with its bytes unchanged, and
    // nothing may be left at the original path.
    for (const std::string& text :
         {std::string(R"({"NeverHide": tr)"), std::string("\x01\xff garbage"),
          std::string("[1, 2, 3]"), std::string("")}) {
        errors.clear();
        // Removing the folder each round keeps earlier set-aside files out of the count.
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
        // A store that started empty gives the app's default slider value of 3.0.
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
    // Each fault runs twice: with no loop, where each set writes at once, and with a loop, where
    // the write goes to the writer thread once the queue drains.
    for (const Fault& fault : faults)
        for (const bool onWriterThread : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (onWriterThread ? ", writer thread" : ""));
            errors.clear();
            // Wiping the folder resets the file to the good text before each round.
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
            // Once the fault is cleared, the next write carries the whole current state. NeverHide
            // from the original file therefore survives next to the new CursorTimeout.
            EXPECT_TRUE(store->flush());
            auto again = open();
            EXPECT_EQ(again->doubleForKey("CursorTimeout"), 10);
            EXPECT_EQ(again->objectForKey("NeverHide"), PropertyValue(true));
            // The reopened store loads without error, and the write that succeeded adds no line.
            EXPECT_EQ(errors.size(), 1u);
        }
}

TEST_F(FilePreferencesTest, ASlowDiskHoldsUpNoActionAndOnlyTheNewestWaitingValuesAreWritten) {
    headless::VirtualRunLoop loop;
    auto store = openOnDisk(&loop);
    disk.shut();
    store->setDouble("CursorTimeout", 5);
    loop.drainMainQueue();
    // This waits until the write of 5 is held inside sync on the writer thread, so the next sets
    // queue behind it.
    ASSERT_TRUE(disk.waitForSyncs(1));

    // Actions go on while that write is stuck on the disk, each with its own write queued.
    for (int seconds = 6; seconds <= 9; ++seconds) {
        store->setDouble("CursorTimeout", seconds);
        store->setBool("NeverHide", seconds % 2 == 1);
        loop.drainMainQueue();
    }
    EXPECT_EQ(store->doubleForKey("CursorTimeout"), 9);
    // writeCount stays 0 while the only write is still in sync, so it counts only writes that
    // finished. The file is absent because the held write has not replaced it yet.
    EXPECT_EQ(store->writeCount(), 0);
    EXPECT_FALSE(fs::exists(file));

    disk.open();
    EXPECT_TRUE(store->flush());
    const std::vector<std::string> written = disk.synced();
    // The four queued writes collapse into one, so there are two syncs. The first holds 5; the
    // second holds the newest values, 9 and NeverHide true, since 9 is odd.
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
    // The count of 3 is the two earlier writes plus the flush's write. The write queued by the set
    // adds nothing because no change is left.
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

    // Destroying the store waits for the held write, so it runs on another thread. This one must
    // stay free to call disk.open().
    std::thread closing([&] { store.reset(); });
    disk.open();
    closing.join();
    EXPECT_EQ(valueIn(read(), "CursorTimeout"), PropertyValue(6));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    loop.drainMainQueue(); // the queued write outlives the store and does nothing
    // There are two syncs, one for 5 and one for 6. Draining the queue after the store is gone
    // adds none.
    EXPECT_EQ(disk.synced().size(), 2u);
}

TEST_F(FilePreferencesTest, ExtremeNumbersDoNotCrashAndKeepTheirType) {
    // 1e999 and -1e999 overflow a double and must read as double max and double lowest. -0 reads
    // as 0, and 2^64 − 1 must remain a number.
    write(R"({"CursorTimeout": 1e999, "lastChromaBrightness": -0, "Tiny": -1e999,
              "Big": 18446744073709551615})");
    auto store = open();
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(store->find("CursorTimeout"));
    EXPECT_EQ(store->doubleForKey("CursorTimeout"), std::numeric_limits<double>::max());
    EXPECT_EQ(store->doubleForKey("Tiny"), std::numeric_limits<double>::lowest());
    EXPECT_EQ(store->doubleForKey("lastChromaBrightness"), 0);
    // A NaN that is written and reread must still be stored as a number.
    store->setDouble("NaN", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(store->flush());
    auto again = open();
    for (const char* key : {"CursorTimeout", "lastChromaBrightness", "Tiny", "Big", "NaN"}) {
        ASSERT_TRUE(again->find(key)) << key;
        EXPECT_TRUE(again->find(key)->isNumber()) << key;
    }
    testing::LaunchedApp launched(again.get());
    // The app shows 30 for a CursorTimeout at double max.
    EXPECT_EQ(launched.launch().slider->doubleValue(), 30);
}

TEST_F(FilePreferencesTest, DefaultPathFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    // When XDG_CONFIG_HOME is set, the path goes under it. When it is empty, the path falls back
    // to HOME/.config.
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

// The deepest text of one key: depth arrays (or dictionaries) inside one another.
std::string nested(int depth, bool dictionaries) {
    std::string text = "{\"Deep\": ";
    for (int i = 0; i < depth; ++i)
        text += dictionaries ? "{\"a\": " : "[";
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += dictionaries ? "}" : "]";
    // For example, nested(2, false) gives {"Deep": [[1]], "NeverHide": true}. Deep comes first, so
    // the whole text has to parse before any key can load.
    return text + ", \"NeverHide\": true}";
}

std::vector<fs::path> keptAside(const fs::path& folder) {
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("preferences.json.corrupt-", 0) == 0)
            aside.push_back(entry.path());
    return aside;
}

TEST_F(FilePreferencesTest, TooDeepAFileIsKeptAsideAndADeepValueIsWrittenBackLinearly) {
    struct Case {
        int depth;
        bool dictionaries;
    };
    // Each one level deeper than the store reads (the store itself counts as one).
    for (const Case& c : {Case{100000, false}, Case{19000, true}, Case{10000, false},
                          Case{FilePreferences::maxNesting, false}}) {
        SCOPED_TRACE(c.depth);
        errors.clear();
        fs::remove_all(file.parent_path());
        write(nested(c.depth, c.dictionaries));
        auto store = open();
        EXPECT_TRUE(store->values().empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("cannot be parsed"), std::string::npos);
        EXPECT_EQ(keptAside(file.parent_path()).size(), 1u);
        EXPECT_FALSE(fs::exists(file));
    }

    // As deep as the store reads: every level comes back, and the text written
    // grows with the input, not with the square of its depth.
    for (bool dictionaries : {false, true}) {
        errors.clear();
        fs::remove_all(file.parent_path());
        // maxNesting − 1 levels inside the top-level object reach the deepest level the store
        // still reads.
        const std::string text = nested(FilePreferences::maxNesting - 1, dictionaries);
        write(text);
        auto store = open();
        EXPECT_TRUE(errors.empty());
        ASSERT_TRUE(store->find("Deep"));
        const PropertyValue deep = *store->find("Deep");
        store->setBool("NeverHide", false);
        EXPECT_TRUE(store->flush());
        EXPECT_LT(read().size(), 2 * text.size());
        auto again = open();
        // A missing key compares as 0, which fails the check without dereferencing an empty
        // result.
        EXPECT_EQ(again->find("Deep") ? *again->find("Deep") : PropertyValue(0), deep);
    }
}

TEST_F(FilePreferencesTest, AnythingButAFileInItsPlaceIsLeftAloneAndTheStoreStartsEmpty) {
    using Make = std::function<void(const fs::path&)>;
    // The three cases place a FIFO, a folder with content, and a symlink to /dev/null at the
    // file's path.
    const std::vector<std::pair<const char*, Make>> cases = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        errors.clear();
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        make(file);
        // The type is recorded first so the test can check afterwards that nothing replaced the
        // entry.
        const auto type = fs::status(file).type();

        // Were it opened for reading, a FIFO would hold the start until a
        // writer came: the test plays that writer when the start is late.
        auto opening = std::async(std::launch::async, [this] { return open(); });
        if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the store waits at start";
            ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
        }
        auto store = opening.get();
        EXPECT_TRUE(store->values().empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("not a regular file"), std::string::npos) << errors[0];
        // Setting and flushing must not replace the entry or move it aside, and must add no second
        // error line.
        store->setBool("NeverHide", true);
        store->flush();
        store.reset();
        EXPECT_EQ(fs::status(file).type(), type);
        EXPECT_TRUE(keptAside(file.parent_path()).empty());
        EXPECT_EQ(errors.size(), 1u);
    }
}

TEST_F(FilePreferencesTest, UnparsableFilesMetWithinOneSecondAreAllKept) {
    const std::vector<std::string> texts = {"{1", "{2", "{3"};
    // Three parse failures in quick succession must each be set aside under its own name. Sorted,
    // their contents must equal the three inputs.
    for (const std::string& text : texts) {
        write(text);
        // The store is destroyed at once; only its loading of the file matters here.
        open();
    }
    std::vector<std::string> kept;
    for (const fs::path& aside : keptAside(file.parent_path())) {
        std::ifstream in(aside, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        kept.push_back(s.str());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, texts);
    EXPECT_EQ(errors.size(), 3u);
}

TEST_F(FilePreferencesTest, ALinkedFileStaysALinkAndEveryFileKeepsItsMode) {
    struct Case {
        const char* name;
        bool linked;
        fs::perms mode;
    };
    for (const Case& c : {Case{"private file", false, fs::perms(0600)},
                          Case{"group-readable file", false, fs::perms(0640)},
                          Case{"linked private file", true, fs::perms(0600)}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        // In the linked case the real file sits in a sibling folder, reached through a relative
        // symlink.
        const fs::path real = c.linked ? dir / "dotfiles" / "kelvaro.json" : file;
        fs::create_directories(real.parent_path());
        fs::create_directories(file.parent_path());
        std::ofstream(real) << R"({"CursorTimeout": 5})";
        fs::permissions(real, c.mode);
        if (c.linked)
            fs::create_symlink("../dotfiles/kelvaro.json", file);

        auto store = open();
        store->setDouble("CursorTimeout", 7);
        EXPECT_TRUE(store->flush());
        // The write updates the link's target, and the path stays a symlink.
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), c.linked);
        EXPECT_EQ(valueIn(read(), "CursorTimeout"), PropertyValue(7));
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, c.mode);
        // Only .json entries may remain, so no temporary or backup file is left in either folder.
        for (const fs::path& folder : {file.parent_path(), real.parent_path()})
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    }
    EXPECT_TRUE(errors.empty());
}

// The store with a folder sync that notes what the renamed file held when its folder was synced.
class PreferencesWithFolderSync : public FilePreferences {
public:
    // There is no loop and no error sink, so each set writes at once. The folder hook checks with
    // fstat that its descriptor is a directory, and reads the file by path at that moment.
    PreferencesWithFolderSync(fs::path file, std::vector<std::string>& seen)
        : FilePreferences(
              file, nullptr, {}, [](int fd) { return ::fsync(fd); },
              [file, &seen](int fd) {
                  struct stat info {};
                  ::fstat(fd, &info);
                  std::ifstream in(file, std::ios::binary);
                  std::stringstream text;
                  text << in.rdbuf();
                  seen.push_back(S_ISDIR(info.st_mode) ? text.str() : "not a folder");
                  return ::fsync(fd);
              }) {}
};

TEST_F(FilePreferencesTest, TheFolderIsSyncedAfterEachRename) {
    std::vector<std::string> seen;
    PreferencesWithFolderSync store(file, seen);
    store.setDouble("CursorTimeout", 5);
    store.setDouble("CursorTimeout", 6);
    // Two sets cause two folder syncs, and each one already sees the value of its own rename.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(valueIn(seen[0], "CursorTimeout"), PropertyValue(5));
    EXPECT_EQ(valueIn(seen[1], "CursorTimeout"), PropertyValue(6));
}

// This subclass only exposes the protected count of texts handed to the writer.
class CountedPreferences : public FilePreferences {
public:
    using FilePreferences::FilePreferences;
    using FilePreferences::textsHanded;
};

TEST_F(FilePreferencesTest, ADragWritesAFewTimesASecondAndItsLastValueFollowsSoon) {
    headless::VirtualRunLoop loop;
    CountedPreferences store(file, &loop);
    // 60 slider steps a second for 3 s.
    for (int step = 0; step < 180; ++step) {
        store.setDouble("CustomGamma", step);
        loop.advance(1.0 / 60);
    }
    const std::uint64_t duringDrag = store.textsHanded();
    // Texts are handed about once every writeInterval, so 3 s of dragging hands about 3 /
    // writeInterval of them, give or take one for where the intervals fall. For example, an
    // interval of 0.5 would allow 5 to 7.
    EXPECT_LE(duringDrag, 3 / FilePreferences::writeInterval + 1);
    EXPECT_GE(duringDrag, 3 / FilePreferences::writeInterval - 1);

    // Within one interval of the last step its value has gone to the writer:
    // flush() only waits for that write and finds nothing more to write.
    loop.advance(FilePreferences::writeInterval);
    const std::uint64_t afterDrag = store.textsHanded();
    // At most one more text goes to the writer after the drag ends.
    EXPECT_LE(afterDrag, duringDrag + 1);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.textsHanded(), afterDrag);
    EXPECT_EQ(valueIn(read(), "CustomGamma"), PropertyValue(179));

    // A change after a quiet spell goes at once, and one at the exit is not lost.
    loop.advance(1);
    store.setDouble("CustomGamma", 1);
    loop.drainMainQueue();
    // After a quiet second the set is handed over as soon as the queue drains, without advancing
    // the clock.
    EXPECT_EQ(store.textsHanded(), afterDrag + 1);
    store.setDouble("CustomGamma", 2);
    // flush writes 2 at once, without waiting out the interval.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(valueIn(read(), "CustomGamma"), PropertyValue(2));
}

} // namespace
} // namespace kelvaro
