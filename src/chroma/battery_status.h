#pragma once

// The battery text of the status overlay, condensed from the answer of the
// power-management command ("/usr/bin/pmset -g batt").

#include <optional>
#include <string>

namespace kelvaro {

// The whole answer of the command, or nothing when it could not be started.
// The second line is the first battery's; the result is "P", "P - T" or empty
// when nothing usable is known (no answer, not UTF-8, one line, no percentage).
std::string batteryTextFromOutput(const std::optional<std::string>& output);

// The battery text of one battery line; empty when it holds no percentage.
std::string batteryTextFromLine(const std::string& line);

} // namespace kelvaro
