// Where Kelvaro keeps one run's files (see runtime_paths.h).

#include "guardian/runtime_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kelvaro::guardian {

namespace {

// An empty variable counts as unset, so the next fallback is tried.
const char* nonEmpty(const char* value) {
    return value && *value ? value : nullptr;
}

} // namespace

std::optional<std::filesystem::path> runtimeFolder(std::string* error) {
    std::filesystem::path base;
    // The first variable that is set and non-empty wins, even if the folder under it turns out
    // unusable; no later fallback is tried then.
    if (const char* runtime = nonEmpty(std::getenv("XDG_RUNTIME_DIR")))
        base = runtime;
    else if (const char* state = nonEmpty(std::getenv("XDG_STATE_HOME")))
        base = state;
    else if (const char* home = nonEmpty(std::getenv("HOME")))
        base = std::filesystem::path(home) / ".local" / "state";
    else {
        if (error)
            *error = "neither XDG_RUNTIME_DIR nor HOME is set";
        return std::nullopt;
    }
    const std::filesystem::path folder = base / "kelvaro";
    std::error_code ec;
    // Parents are made with default permissions and errors ignored; the mkdir below reports real
    // failures, and only the last level is made 0700.
    std::filesystem::create_directories(base, ec);
    // EEXIST is accepted, since a folder from an earlier run is expected; the checks below decide
    // whether the existing entry may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Another user's folder, or one others may write to, could hand us a
    // forged ramp file or lock; it is not used.
    struct stat info {};
    // lstat rather than stat, so a symlink named kelvaro fails the directory test instead of being
    // followed.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        if (error)
            *error = folder.string() + " is not a private folder of this user";
        return std::nullopt;
    }
    return folder;
}

// Only the part after the last colon loses its screen suffix, so a dot in a host name stays:
// "my.host:1.2" cuts to "my.host:1" and gives "my.host_1".
std::string displayKey(const char* display) {
    std::string_view name = display ? display : "";
    // The screen number does not matter: every screen of a display shares its
    // keyboards and its CRTCs.
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) {
        if (const auto dot = name.find('.', colon); dot != std::string_view::npos)
            name = name.substr(0, dot);
    }
    std::string key;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        // A leading colon is dropped rather than turned into '_', which is how ":0" becomes "0"; a
        // later colon becomes '_'.
        if (c == ':' && key.empty())
            continue;
        key += plain ? c : '_';
    }
    return key.empty() ? "default" : key;
}

std::filesystem::path guardianLockFile(const std::filesystem::path& folder,
                                       const std::string& displayKey) {
    return folder / ("guardian-" + displayKey + ".lock");
}

int lockWithin(const std::filesystem::path& file, std::chrono::milliseconds patience) {
    // O_CREAT lets the first caller make the file; mode 0600 keeps it private like its folder.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Tries every 20 ms instead of blocking so the wait can stop at the deadline; a 3 s patience
    // makes about 150 tries. The lock ends when the descriptor is closed.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 20);
    return fd;
}

} // namespace kelvaro::guardian
