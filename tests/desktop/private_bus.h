#pragma once

// A bus of our own standing in for the system bus: dbus-daemon with the session
// policy, which lets anyone own any name.

#include "desktop/xvfb.h"

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvaro::desktop::testing {

class PrivateBus {
public:
    PrivateBus() {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        pid_ = detail::spawn(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        char c = 0;
        while (read(ends[0], &c, 1) == 1 && c != '\n')
            address_ += c;
        close(ends[0]);
    }
    ~PrivateBus() {
        if (pid_ <= 0)
            return;
        // Going on first, in case a test left it stopped.
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace kelvaro::desktop::testing
