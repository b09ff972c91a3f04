// Running programs for the logic.
// Implements: DesktopProcessRunner, runProgram. Does not implement: a shell, a
// search path, input to the program, or time limits on programs.

#include "platform/desktop/process_runner.h"

#include "chroma/power_supply.h"
#include "platform/desktop/upower_battery.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child gets the current process environment through this.
extern char** environ;

namespace kelvaro::desktop {

DesktopProcessRunner::DesktopProcessRunner(BatterySources sources)
    : powerSupplyRoot_(std::move(sources.powerSupplyRoot)) {
    // Without a bus there is no UPower reader, and battery answers come from the power supply
    // folders alone.
    if (sources.upowerBus)
        upower_ = std::make_unique<UPowerBattery>(*sources.upowerBus, sources.upowerTimeLimit);
}

DesktopProcessRunner::~DesktopProcessRunner() = default;

std::optional<std::string> DesktopProcessRunner::run(const std::string& path,
                                                     const std::vector<std::string>& arguments) {
    std::error_code error;
    // The battery question is answered here only when the named program is absent. The error_code
    // form makes a failed check count as absent instead of throwing.
    if (asksForBattery(path, arguments) && !std::filesystem::exists(path, error))
        return batteryAnswer(upower_ ? upower_->read() : std::nullopt, powerSupplyRoot_);
    return runProgram(path, arguments);
}

// Runs path directly, with no search path, stdin on /dev/null and stdout in a pipe; stderr is
// inherited. The result is nullopt only when the pipe or the spawn fails. The exit status is
// ignored, so a failing program still returns what it printed.
std::optional<std::string> runProgram(const std::string& path,
                                      const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    // Both ends close on exec. The dup2 onto stdout gives the child its only copy of the write
    // end.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed first, or read would never see end of file.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }

    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    // Reaps the child so it does not linger as a zombie, retrying when interrupted.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

} // namespace kelvaro::desktop
