#pragma once

// Headless backend: standard output.
// Implements: StandardOutput that keeps every line written.

#include "platform/standard_output.h"

#include <string>
#include <vector>

namespace kelvaro::headless {

class HeadlessStandardOutput : public StandardOutput {
public:
    void writeLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

} // namespace kelvaro::headless
