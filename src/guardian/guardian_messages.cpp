// Kelvaro's messages to its guardian (see guardian_messages.h).

#include "guardian/guardian_messages.h"

#include <charconv>

namespace kelvaro::guardian {

namespace {

// Only a number filling the whole text counts: "12x" reads 12 but stops short of the end and is
// refused, as are empty text, a leading '+' or space, and values out of the type's range.
template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

// Writes the text parseMessage reads back; a KeysMessage with no codes gives a bare "keys", and
// AliveMessage is the case left over at the end.
std::string formatMessage(const Message& message) {
    if (const auto* ramps = std::get_if<RampsMessage>(&message))
        return "ramps " + ramps->file;
    if (const auto* tap = std::get_if<TapMessage>(&message))
        return "tap " + std::to_string(tap->resource);
    if (const auto* keys = std::get_if<KeysMessage>(&message)) {
        std::string text = "keys";
        for (const int code : keys->down)
            text += ' ' + std::to_string(code);
        return text;
    }
    return "alive";
}

// Over-long packets are refused before any parsing; the verb runs to the first space, and a text
// with no space has an empty rest.
std::optional<Message> parseMessage(std::string_view text) {
    if (text.size() > kMaxMessage)
        return std::nullopt;
    const auto space = text.find(' ');
    const std::string_view verb = text.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // "alive" must stand alone, so "alive " with a trailing space is refused.
    if (verb == "alive" && space == std::string_view::npos)
        return AliveMessage{};
    // A ramps path must be absolute and hold no NUL byte, which would cut it short where it is
    // used as a C string.
    if (verb == "ramps" && !rest.empty() && rest.front() == '/' &&
        rest.find('\0') == std::string_view::npos)
        return RampsMessage{std::string(rest)};
    if (verb == "tap")
        if (const auto resource = number<unsigned long>(rest))
            return TapMessage{*resource};
    // Codes are separated by single spaces: "keys" and "keys " both give an empty set, while a
    // doubled space yields an empty token that number refuses, failing the whole message.
    if (verb == "keys") {
        KeysMessage keys;
        std::string_view codes = rest;
        while (!codes.empty()) {
            const auto end = codes.find(' ');
            const auto code = number<int>(codes.substr(0, end));
            // X key codes run from 8 to 255.
            if (!code || *code < 8 || *code > 255)
                return std::nullopt;
            // A repeated code collapses into one entry of the set.
            keys.down.insert(*code);
            codes = end == std::string_view::npos ? std::string_view() : codes.substr(end + 1);
        }
        return keys;
    }
    return std::nullopt;
}

} // namespace kelvaro::guardian
