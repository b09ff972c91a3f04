#pragma once

// Headless backend: running programs.
// Implements: ProcessRunner that records each call and answers the output a
// test sets (nothing: the program cannot be started).

#include "platform/process_runner.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro::headless {

class HeadlessProcessRunner : public ProcessRunner {
public:
    std::optional<std::string> run(const std::string& path,
                                   const std::vector<std::string>& arguments) override;

    std::optional<std::string> output; // nothing: the program cannot be started
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
};

} // namespace kelvaro::headless
