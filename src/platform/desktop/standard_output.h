#pragma once

// Desktop backend: standard output.
// Implements: StandardOutput on the process's standard output, one line a call.

#include "platform/standard_output.h"

#include <iostream>

namespace kelvaro::desktop {

class ConsoleOutput : public StandardOutput {
public:
    void writeLine(const std::string& line) override { std::cout << line << std::endl; }
};

} // namespace kelvaro::desktop
