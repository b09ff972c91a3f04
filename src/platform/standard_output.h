#pragma once

// The process's standard output, one line a call.

#include <string>

namespace kelvaro {

class StandardOutput {
public:
    virtual ~StandardOutput() = default;
    virtual void writeLine(const std::string& line) = 0;
};

} // namespace kelvaro
