// The preference file under faults: a writer killed at any moment, a folder it
// may not write, a disk that is full, and a folder removed while running.

#include "platform/file_preferences.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
    // The folder name includes the process id and the test's own name, so concurrent runs and
    // different tests do not share a folder.
    const fs::path dir =
        fs::temp_directory_path() / ("kelvaro-fault-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Full permissions are set so that every test starts from a writable folder.
    fs::permissions(dir, fs::perms::all);
    return dir;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs body in a child process and answers its exit status (-signal when killed).
template <typename Body> int inChild(Body body) {
    // The child leaves through _exit, so the forked copy runs no atexit handlers and no gtest
    // teardown. A body may also _exit itself with its own code for the parent to check.
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by SIGKILL returns -9 here. No normal exit status is negative, so the two
    // cases cannot be confused.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(FilePreferencesFaults, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    const fs::path dir = freshFolder("kill");
    const fs::path file = dir / "preferences.json";
    {
        FilePreferences seed(file, nullptr);
        seed.setString("Untouched", "kept");
        seed.setDouble("Counter", -1);
    }
    // The fixed seed makes the kill delays, 0 to 3000 microseconds, the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 3000);
    for (int round = 0; round < 200; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child never leaves this block: it keeps writing until it is killed. Its error
            // sink discards lines.
            FilePreferences store(file, nullptr, [](const std::string&) {});
            // A large value makes each write long enough to be cut anywhere.
            store.setString("Payload", std::string(200000, 'x'));
            for (int i = 0;; ++i)
                store.setDouble("Counter", i);
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        std::vector<std::string> errors;
        FilePreferences after(file, nullptr, [&](const std::string& l) { errors.push_back(l); });
        // Any error while loading would mean the store met a file cut off part-way.
        ASSERT_TRUE(errors.empty()) << "round " << round << ": " << errors.front();
        EXPECT_EQ(after.objectForKey("Untouched"), PropertyValue("kept")) << "round " << round;
        // Counter can hold -1 or any value the child reached. The test checks only that the key
        // survived.
        ASSERT_TRUE(after.find("Counter")) << "round " << round;
    }
    // Across all 200 rounds, no file may have been set aside as unparsable.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
    fs::remove_all(dir);
}

TEST(FilePreferencesFaults, AFolderThatCannotBeWrittenGivesOneLineAndKeepsMemory) {
    const fs::path dir = freshFolder("readonly");
    const fs::path file = dir / "preferences.json";
    { FilePreferences(file, nullptr).setString("Untouched", "kept"); }
    // Read and execute for everyone lets the store read the existing file but create nothing new
    // in the folder.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    const int status = inChild([&] {
        // Root writes anywhere; drop to an ordinary user so the folder's mode counts.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        std::vector<std::string> errors;
        FilePreferences store(file, nullptr, [&](const std::string& l) { errors.push_back(l); });
        store.setDouble("CursorTimeout", 9);
        store.setDouble("CursorTimeout", 10);
        // The two failing sets must produce exactly one error line between them. Exit codes 3, 4
        // and 5 tell the parent which check failed.
        if (errors.size() != 1 || errors[0].find("cannot write preferences") == std::string::npos)
            ::_exit(4);
        if (store.doubleForKey("CursorTimeout") != 10 || store.stringForKey("Untouched") != "kept")
            ::_exit(5);
        ::_exit(0);
    });
    EXPECT_EQ(status, 0);
    // Write permission is restored so the file can be read and the folder removed.
    fs::permissions(dir, fs::perms::all);
    EXPECT_NE(slurp(file).find("kept"), std::string::npos);
    EXPECT_EQ(slurp(file).find("CursorTimeout"), std::string::npos);
    fs::remove_all(dir);
}

TEST(FilePreferencesFaults, AFullDiskNeverReplacesTheGoodFile) {
    const fs::path dir = freshFolder("full");
    const fs::path file = dir / "preferences.json";
    { FilePreferences(file, nullptr).setString("Untouched", "kept"); }
    const std::string good = slurp(file);
    const int status = inChild([&] {
        // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored above, so a write past the limit fails with an error instead of
        // killing the child. A limit of 4096 bytes leaves room for the seed file but not for the
        // 100000-byte payload.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<std::string> errors;
        FilePreferences store(file, nullptr, [&](const std::string& l) { errors.push_back(l); });
        store.setString("Payload", std::string(100000, 'y'));
        store.setDouble("More", 1);
        // Two failed sets give one error line, and the whole payload stays in memory.
        if (errors.size() != 1 || store.stringForKey("Payload")->size() != 100000)
            ::_exit(4);
        ::_exit(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(file), good);
    // No temporary file may be left beside the preferences file.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    fs::remove_all(dir);
}

TEST(FilePreferencesFaults, AFolderRemovedWhileRunningIsMadeAgainWithEverything) {
    const fs::path dir = freshFolder("removed");
    const fs::path file = dir / "kelvaro" / "preferences.json";
    std::vector<std::string> errors;
    FilePreferences store(file, nullptr, [&](const std::string& l) { errors.push_back(l); });
    store.setString("Untouched", "kept");
    // The folder disappears after the first write. The next set must create it again and write
    // both keys without any error line.
    fs::remove_all(dir / "kelvaro");
    store.setDouble("CursorTimeout", 7);
    EXPECT_TRUE(errors.empty());
    FilePreferences again(file, nullptr);
    EXPECT_EQ(again.stringForKey("Untouched"), "kept");
    EXPECT_EQ(again.doubleForKey("CursorTimeout"), 7);
    fs::remove_all(dir);
}

} // namespace
} // namespace kelvaro
