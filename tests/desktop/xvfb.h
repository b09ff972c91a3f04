#pragma once

// A private Xvfb for tests and benchmarks that need a real X server, on a
// display number of its own. Tests run in parallel, so the number is claimed
// through the server's lock file (/tmp/.X<n>-lock), which only one live server
// can hold; Xvfb's -displayfd is not used because it takes no lock, and two
// servers starting together can then end up sharing a number.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvaro::desktop::testing {

namespace detail {

inline pid_t spawn(const std::vector<std::string>& command, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const auto& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

} // namespace detail

class Xvfb {
public:
    // Starts a server with one screen of the given size ("640x480x24"), kept
    // alive while its last client leaves (-noreset).
    explicit Xvfb(const std::string& screen);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return pid_ > 0; }
    // ":<n>", or empty when no server could be started.
    const std::string& display() const { return display_; }

private:
    static pid_t spawn(int number, const std::string& screen);
    // Whether the server holds the number's lock and accepts connections;
    // false (and the server gone) when it lost the number or never came up.
    static bool waitUntilReady(pid_t pid, int number);

    pid_t pid_ = -1;
    std::string display_;
};

inline Xvfb::Xvfb(const std::string& screen) {
    // Far above the numbers desktops and xvfb-run take, and spread by process
    // so that parallel tests rarely try the same one.
    constexpr int kFirst = 300, kCount = 600;
    const int start = static_cast<int>(getpid() % kCount);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int number = kFirst + (start + attempt * 7) % kCount;
        if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
            continue;
        const pid_t pid = spawn(number, screen);
        if (pid <= 0)
            return;
        if (waitUntilReady(pid, number)) {
            pid_ = pid;
            display_ = ":" + std::to_string(number);
            return;
        }
    }
}

inline Xvfb::~Xvfb() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

inline pid_t Xvfb::spawn(int number, const std::string& screen) {
    const std::vector<std::string> command = {
        "Xvfb", ":" + std::to_string(number), "-noreset", "-nolisten", "tcp", "-screen", "0",
        screen};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = detail::spawn(command, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline bool Xvfb::waitUntilReady(pid_t pid, int number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // A server that finds the number taken exits at once.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::ifstream lockFile(lock);
        long owner = 0;
        if (lockFile >> owner && owner == pid) {
            // The number is ours; the server is up once its socket answers.
            const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
            const bool answers = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address),
                                                       sizeof address) == 0;
            if (probe >= 0)
                close(probe);
            if (answers)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
}

} // namespace kelvaro::desktop::testing
