#pragma once

// The login item's XDG autostart entry: the text that starts the program at
// login, with its path quoted as the desktop entry format asks.

#include <optional>
#include <string>

namespace kelvaro {

// The autostart entry that starts the program at executable, or nothing when
// that path cannot be written in an entry (control characters, bytes that are
// not UTF-8).
std::optional<std::string> autostartEntry(const std::string& executable);

} // namespace kelvaro
