#pragma once

// Running a program and reading what it writes.

#include <optional>
#include <string>
#include <vector>

namespace kelvaro {

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs the program directly (no shell), waits for it, and returns everything
    // it wrote to standard output; nothing when it could not be started.
    virtual std::optional<std::string> run(const std::string& path,
                                           const std::vector<std::string>& arguments) = 0;
};

} // namespace kelvaro
