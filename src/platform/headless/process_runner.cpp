/*
 * Logs each run with its path and arguments and answers the same set output every time.
 */
#include "platform/headless/process_runner.h"

namespace kelvaro::headless {

std::optional<std::string> HeadlessProcessRunner::run(const std::string& path,
                                                      const std::vector<std::string>& arguments) {
    calls.emplace_back(path, arguments);
    return output;
}

} // namespace kelvaro::headless
