// The power-management answer, as the status overlay reads it.

#include "chroma/battery_status.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    const std::string text = kelvaro::batteryTextFromOutput(output);
    // The text is empty or starts with the percentage the answer gave.
    if (!text.empty() &&
        (text.find('%') == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[0]))))
        std::abort();
    kelvaro::batteryTextFromLine(output);
    return 0;
}
