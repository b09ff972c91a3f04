// kelvaro-card's command line: arguments are the input split at NUL bytes.

#include "card_options.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Splits the fuzz input at each NUL byte into arguments, starting from one empty string that the
// first bytes fill, so "a\0b" gives {"a", "b"} and a leading NUL gives an empty first argument. It
// then hands them to parseArguments. When the arguments are accepted for rendering, every option
// must lie within its bounds and the output path must be set. Any Failure thrown must carry a
// non-empty, single-line message. Any breach aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    using namespace kelvaro::card;
    Options options;
    try {
        if (parseArguments(arguments, options) == Command::Render) {
            // What is accepted lies inside the documented ranges.
            if (options.width < 1 || options.width > kMaxSide || options.height < 1 ||
                options.height > kMaxSide || options.brightness < 10 || options.brightness > 100 ||
                options.frame < 0 || options.frame > kMaxFrame ||
                !(options.markerBrightness >= 0 && options.markerBrightness <= 1) ||
                !(options.markerThickness >= 2 && options.markerThickness <= 40) ||
                !(options.markerScale >= 0.1 && options.markerScale <= 3) || options.output.empty())
                std::abort();
        }
    } catch (const Failure& failure) {
        // Every refusal is one line.
        if (failure.message.empty() || failure.message.find('\n') != std::string::npos ||
            failure.message.find('\r') != std::string::npos)
            std::abort();
    }
    return 0;
}
