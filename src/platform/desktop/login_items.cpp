// The login item as an XDG autostart entry.
// Implements: DesktopLoginItems. Does not implement: scripts,
// or entries for any program but the running one.

#include "platform/desktop/login_items.h"

#include "app/autostart_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvaro::desktop {

namespace {

const char* const kEntryName = "kelvaro.desktop";

std::string errorText(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

// Writes the whole text to a fresh file and syncs it, so that after the rename a
// power cut leaves either the old entry or the new one.
std::optional<std::string> writeSynced(const std::filesystem::path& path, const std::string& text) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errorText("cannot write", path, errno);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int saved = n < 0 ? errno : EIO;
            ::close(fd);
            return errorText("cannot write", path, saved);
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        return errorText("cannot write", path, saved);
    }
    if (::close(fd) != 0)
        return errorText("cannot write", path, errno);
    return std::nullopt;
}

// The rename itself lives in the folder, which needs its own sync to last.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::filesystem::path runningBinary() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

} // namespace

DesktopLoginItems::DesktopLoginItems(std::filesystem::path autostartFolder,
                                     std::filesystem::path executable)
    : autostartFolder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

std::filesystem::path DesktopLoginItems::entryPath() const {
    if (!autostartFolder_.empty())
        return autostartFolder_ / kEntryName;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && *configHome == '/')
        return std::filesystem::path(configHome) / "autostart" / kEntryName;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".config" / "autostart" / kEntryName;
}

std::optional<std::string> DesktopLoginItems::registerMainApp() {
    const std::filesystem::path binary = executable_.empty() ? runningBinary() : executable_;
    const auto entry = autostartEntry(binary.string());
    if (!entry)
        return "the running program's path cannot be written in an autostart entry";

    const std::filesystem::path path = entryPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return "cannot create " + path.parent_path().string() + ": " + error.message();

    // Written next to its place and renamed over it, so a session starting up never
    // reads half an entry.
    const std::filesystem::path temporary = path.string() + ".tmp";
    if (auto failure = writeSynced(temporary, *entry)) {
        std::filesystem::remove(temporary, error);
        return failure;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "cannot write " + path.string() + ": " + error.message();
    }
    syncFolder(path.parent_path());
    return std::nullopt;
}

std::optional<std::string> DesktopLoginItems::unregisterMainApp() {
    const std::filesystem::path path = entryPath();
    // An entry that is not there is already unregistered.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return errorText("cannot remove", path, errno);
    return std::nullopt;
}

} // namespace kelvaro::desktop
