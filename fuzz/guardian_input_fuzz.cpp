// The guardian reads a file and messages that anything of the user's could
// have written: whatever the bytes, parsing must neither crash nor accept a
// ramp that does not read back as itself.

#include "guardian/guardian_messages.h"
#include "guardian/saved_ramps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto crtcs = kelvaro::guardian::parseSavedRamps(text)) {
        for (const auto& crtc : *crtcs)
            if (crtc.red.size() != crtc.green.size() || crtc.red.size() != crtc.blue.size() ||
                crtc.red.empty() || crtc.red.size() > kelvaro::guardian::kMaxRampSize)
                std::abort();
        if (kelvaro::guardian::parseSavedRamps(kelvaro::guardian::formatSavedRamps(*crtcs)) !=
            crtcs)
            std::abort();
    }
    if (const auto message = kelvaro::guardian::parseMessage(text))
        if (kelvaro::guardian::parseMessage(kelvaro::guardian::formatMessage(*message)) != message)
            std::abort();
    return 0;
}
