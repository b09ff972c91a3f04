#pragma once

// Running a program and capturing what it writes to standard output.
// Implements: ProcessRunner with posix_spawn (no shell, no search path), and the
// answer to "/usr/bin/pmset -g batt" when that program does not exist: from
// UPower's display device, or from the kernel's power supplies when UPower does
// not answer in time. Does not implement: standard input (it reads /dev/null),
// standard error (inherited), time limits on programs.

#include "platform/process_runner.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace kelvaro::desktop {

class UPowerBattery;

// Where the battery answer comes from.
struct BatterySources {
    std::filesystem::path powerSupplyRoot = "/sys/class/power_supply";
    // The bus UPower is asked on: the system bus when empty, not asked when nothing.
    std::optional<std::string> upowerBus = std::string();
    std::chrono::milliseconds upowerTimeLimit{250};
};

class DesktopProcessRunner : public ProcessRunner {
public:
    explicit DesktopProcessRunner(BatterySources sources = {});
    ~DesktopProcessRunner() override;

    std::optional<std::string> run(const std::string& path,
                                   const std::vector<std::string>& arguments) override;

private:
    std::filesystem::path powerSupplyRoot_;
    std::unique_ptr<UPowerBattery> upower_;
};

// Starts the program at path with the arguments, waits for it and returns its
// standard output; nothing when it could not be started.
std::optional<std::string> runProgram(const std::string& path,
                                      const std::vector<std::string>& arguments);

} // namespace kelvaro::desktop
