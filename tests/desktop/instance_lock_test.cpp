// One Kelvaro per user and display: the lock and its raise socket, in a
// temporary runtime folder, with real processes and Unix sockets.

#include "desktop/qt_application.h"
#include "platform/desktop/instance_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace kelvaro::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = InstanceLock::State;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "kelvaro-instance-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(name.data()));
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path socketPath() const { return folder / "instance-7.socket"; }

    // A client of the raise socket, connected and not yet saying anything.
    int connectClient() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
            << std::strerror(errno);
        return fd;
    }

    // Sends text, says it is done, and runs the event loop until Kelvaro's
    // side has hung up: by then it has dealt with every byte.
    void say(const std::string& text) const {
        const int fd = connectClient();
        ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
        ::shutdown(fd, SHUT_WR);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // A hang-up with bytes still unread is a reset rather than an end.
        const auto hungUp = [fd] {
            char byte;
            const ssize_t count = ::read(fd, &byte, 1);
            return count == 0 || (count < 0 && errno != EAGAIN);
        };
        EXPECT_TRUE(testing::processEventsUntil(hungUp))
            << "no hang-up after " << ::testing::PrintToString(text);
        ::close(fd);
    }

    // A process of its own holding the lock, as a Kelvaro that is still
    // starting does: no socket yet.
    pid_t holdInAnotherProcess() const {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open((folder / "instance-7.lock").c_str(), O_RDWR | O_CREAT, 0600);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            [[maybe_unused]] auto written = ::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y');
        ::close(ready[0]);
        return child;
    }

    static void kill(pid_t child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    fs::path folder;
};

TEST_F(InstanceLockTest, ASecondStartRaisesTheFirstInsteadOfRunning) {
    testing::qtApplication();
    InstanceLock first(folder, "7");
    ASSERT_EQ(first.state(), State::Held);
    EXPECT_TRUE(first.shouldRun());
    int raised = 0;
    RaiseRequests requests(first, [&] { ++raised; });

    InstanceLock second(folder, "7");
    EXPECT_EQ(second.state(), State::RaisedOther);
    EXPECT_FALSE(second.shouldRun());
    EXPECT_TRUE(testing::processEventsUntil([&] { return raised == 1; }));

    // Another display has a lock of its own.
    InstanceLock otherDisplay(folder, "8");
    EXPECT_EQ(otherDisplay.state(), State::Held);
}

TEST_F(InstanceLockTest, AStartWhileTheHolderEndsRunsOnceItHasEnded) {
    testing::qtApplication();
    auto ending = std::make_unique<InstanceLock>(folder, "7");
    {
        RaiseRequests requests(*ending, [] {});
    }
    // Not told that a window about to go away was raised.
    InstanceLock meanwhile(folder, "7", 0ms);
    EXPECT_EQ(meanwhile.state(), State::OtherNotAnswering);
    ending.reset();
    InstanceLock next(folder, "7", 0ms);
    EXPECT_EQ(next.state(), State::Held);
}

TEST_F(InstanceLockTest, OnlyARaiseLineRaises) {
    testing::qtApplication();
    InstanceLock lock(folder, "7");
    int raised = 0;
    RaiseRequests requests(lock, [&] { ++raised; });
    const std::pair<std::string, int> rows[] = {
        {"raise\n", 1},
        {"\nraise\n", 1},
        {"hello\nraise\n", 1},
        {"raise", 0},
        {"raise now\n", 0},
        {"RAISE\n", 0},
        {" raise\n", 0},
        {std::string("rai\0se\n", 7), 0},
        {"", 0},
        // A line longer than any request is dropped before its end.
        {std::string(4096, 'x') + "\nraise\n", 0},
    };
    for (const auto& [text, raises] : rows) {
        raised = 0;
        say(text);
        EXPECT_EQ(raised, raises) << ::testing::PrintToString(text);
    }
}

TEST_F(InstanceLockTest, SilentClientsHoldNothingUp) {
    testing::qtApplication();
    InstanceLock lock(folder, "7");
    int raised = 0;
    RaiseRequests requests(lock, [&] { ++raised; });
    // One that asks and then stays connected without a word more.
    const int lingering = connectClient();
    ASSERT_EQ(::send(lingering, "raise\n", 6, MSG_NOSIGNAL), 6);
    EXPECT_TRUE(testing::processEventsUntil([&] { return raised == 1; }));
    // More than are kept at once: the oldest silent ones make room.
    std::vector<int> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(connectClient());
        // Room in the backlog for the next one.
        QCoreApplication::processEvents();
    }
    say("raise\n");
    EXPECT_EQ(raised, 2);
    for (const int fd : silent)
        ::close(fd);
    ::close(lingering);
}

TEST_F(InstanceLockTest, AHolderStillStartingIsWaitedForAndADeadOneLetsGo) {
    const pid_t holder = holdInAnotherProcess();
    const auto started = std::chrono::steady_clock::now();
    InstanceLock second(folder, "7", 300ms);
    EXPECT_EQ(second.state(), State::OtherNotAnswering);
    EXPECT_FALSE(second.shouldRun());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    kill(holder);

    InstanceLock next(folder, "7");
    EXPECT_EQ(next.state(), State::Held) << "a killed holder keeps the lock";
    EXPECT_GE(next.listeningSocket(), 0);
}

TEST_F(InstanceLockTest, AStaleSocketFromAKilledRunIsReplaced) {
    testing::qtApplication();
    {
        // A socket file nobody listens on any more.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    InstanceLock lock(folder, "7");
    ASSERT_EQ(lock.state(), State::Held);
    int raised = 0;
    RaiseRequests requests(lock, [&] { ++raised; });
    say("raise\n");
    EXPECT_EQ(raised, 1);
}

TEST_F(InstanceLockTest, ProgramsStartedWhileHeldDoNotKeepTheLock) {
    pid_t child = 0;
    {
        InstanceLock lock(folder, "7");
        ASSERT_EQ(lock.state(), State::Held);
        const char* argv[] = {"sleep", "60", nullptr};
        ASSERT_EQ(
            ::posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ),
            0);
    }
    // Patience: the kernel lets posix_spawn return a moment before the
    // program's close-on-exec descriptors are closed.
    InstanceLock next(folder, "7", 5000ms);
    EXPECT_EQ(next.state(), State::Held) << "a program Kelvaro started holds its lock";
    kill(child);
}

TEST_F(InstanceLockTest, WithoutARuntimeFolderKelvaroRunsUnlocked) {
    // A runtime folder that cannot be made: its parent is a file.
    const fs::path file = folder / "not-a-folder";
    { std::ofstream(file) << "x"; }
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
    InstanceLock lock(":7");
    saved ? ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(lock.state(), State::Unlocked);
    EXPECT_TRUE(lock.shouldRun());
    EXPECT_EQ(lock.listeningSocket(), -1);
}

} // namespace
} // namespace kelvaro::desktop
