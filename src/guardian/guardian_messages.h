#pragma once

// What Kelvaro tells its guardian, one message a packet on a sequenced-packet
// socket pair. Kelvaro never waits for the guardian, and the guardian acts on
// the latest state it was told when Kelvaro stops answering or ends.
//   ramps <file>        the display's own ramps are saved there (until the file
//                       is gone, they are to be put back when Kelvaro ends)
//   tap <resource>      the key tap's X connection holds keyboards; <resource>
//                       is an X resource of that connection (0: it holds none)
//   alive               the key tap is answering (sent often while it holds)
//   keys <code> ...     the key codes the tap typed again and has not released
// A message the guardian does not understand is ignored.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace kelvaro::guardian {

struct RampsMessage {
    std::string file;
    bool operator==(const RampsMessage&) const = default;
};
struct TapMessage {
    unsigned long resource = 0;
    bool operator==(const TapMessage&) const = default;
};
struct AliveMessage {
    bool operator==(const AliveMessage&) const = default;
};
struct KeysMessage {
    std::set<int> down;
    bool operator==(const KeysMessage&) const = default;
};
using Message = std::variant<RampsMessage, TapMessage, AliveMessage, KeysMessage>;

std::string formatMessage(const Message& message);
std::optional<Message> parseMessage(std::string_view text);

// The largest message either side sends or reads.
inline constexpr std::size_t kMaxMessage = 8192;

} // namespace kelvaro::guardian
