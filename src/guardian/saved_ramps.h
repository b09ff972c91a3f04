#pragma once

// The display's own colour ramps, kept in a file while Kelvaro has changed
// them, so that they can be put back whatever happens to Kelvaro: by Kelvaro
// when it ends, by its guardian when it is killed, by the next start when both
// died. Pure text in and out, plus an atomic file write; no X.
//
// The file, one CRTC after another:
//   kelvaro-ramps 1
//   crtc <id> <size>
//   <size red values> (0 to 65535, one line)
//   <size green values>
//   <size blue values>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::guardian {

struct SavedCrtc {
    unsigned long crtc = 0;
    std::vector<std::uint16_t> red, green, blue;
    bool operator==(const SavedCrtc&) const = default;
};

// Ramps larger than any display has are refused when read.
inline constexpr std::size_t kMaxRampSize = 65536;
inline constexpr std::size_t kMaxSavedCrtcs = 64;

std::string formatSavedRamps(const std::vector<SavedCrtc>& crtcs);
// Nothing unless the whole text is well formed: a header, then each CRTC once
// with three ramps of its stated size (1 to kMaxRampSize) and values in range.
std::optional<std::vector<SavedCrtc>> parseSavedRamps(std::string_view text);

// "ramps-<display key>" in the runtime folder.
std::filesystem::path savedRampsFile(const std::filesystem::path& folder,
                                     const std::string& displayKey);

// Reads a file of at most maxBytes; nothing when it is missing, larger, or
// unreadable.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t maxBytes);
// Temporary file beside it, written, synced, renamed over it. The error in one
// line on failure, with nothing left behind.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view text,
                         std::string* error = nullptr);

} // namespace kelvaro::guardian
