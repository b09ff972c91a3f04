#pragma once

// Running a program and capturing what it writes to standard output.
// Implements: ProcessRunner with posix_spawn (no shell, no search path), and the
// answer to "/usr/bin/pmset -g batt" from the kernel's power supplies when that
// program does not exist. Does not implement: standard input (it reads
// /dev/null), standard error (inherited), time limits.

#include "platform/services.h"

#include <filesystem>

namespace kelvaro::desktop {

class DesktopProcessRunner : public ProcessRunner {
public:
    explicit DesktopProcessRunner(
        std::filesystem::path powerSupplyRoot = "/sys/class/power_supply");

    std::optional<std::string> run(const std::string& path,
                                   const std::vector<std::string>& arguments) override;

private:
    std::filesystem::path powerSupplyRoot_;
};

// Starts the program at path with the arguments, waits for it and returns its
// standard output; nothing when it could not be started.
std::optional<std::string> runProgram(const std::string& path,
                                      const std::vector<std::string>& arguments);

} // namespace kelvaro::desktop
