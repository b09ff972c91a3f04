#pragma once

// Where Kelvaro keeps the files of one login's run on one X display: the
// instance lock, the display's own colour ramps. Shared by the application and
// the guardian; no Qt, no X.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvaro::guardian {

// $XDG_RUNTIME_DIR/kelvaro, or, without a runtime folder, $XDG_STATE_HOME/kelvaro
// (~/.local/state/kelvaro), created private to the user when missing. Nothing
// when it cannot be made or is not a private folder of this user; error then
// says why in one line.
std::optional<std::filesystem::path> runtimeFolder(std::string* error = nullptr);

// An X display name made fit for a file name, so that each display has files
// of its own: ":0" and ":0.0" give "0", "host:10.0" gives "host_10"; an empty
// or missing name gives "default".
std::string displayKey(const char* display);

// Held by a guardian for its whole life, so that the next start of Kelvaro can
// wait until the guardian of the last run has finished putting things back.
std::filesystem::path guardianLockFile(const std::filesystem::path& folder,
                                       const std::string& displayKey);

// Opens the lock file and waits up to patience for an exclusive flock of it.
// The open descriptor (close-on-exec; locked unless the wait ran out), or -1.
int lockWithin(const std::filesystem::path& file, std::chrono::milliseconds patience);

} // namespace kelvaro::guardian
