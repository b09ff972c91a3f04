// The login item as an XDG autostart entry.
// Implements: DesktopLoginItems, autostartEntry. Does not implement: scripts,
// or entries for any program but the running one.

#include "platform/desktop/login_items.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace kelvaro::desktop {

namespace {

const char* const kEntryName = "kelvaro.desktop";

// Characters that make an Exec argument need quoting.
bool needsQuoting(const std::string& argument) {
    return argument.empty() || argument.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
}

std::string execArgument(const std::string& argument) {
    std::string quoted;
    if (!needsQuoting(argument)) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // The Exec value is itself a string value, whose own escapes come on top, and a
    // literal percent is written twice so it is not taken for a field code.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

std::string errorText(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

std::filesystem::path runningBinary() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

} // namespace

std::optional<std::string> autostartEntry(const std::string& executable) {
    if (executable.find_first_of("\n\r") != std::string::npos || executable.empty())
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kelvaro\n"
           "Comment=Display tint, pointer hider and test cards for camera work\n"
           "Exec=" +
           execArgument(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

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
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return errorText("cannot write", temporary, errno);
        out << *entry;
        out.flush();
        if (!out) {
            const int saved = errno;
            std::filesystem::remove(temporary, error);
            return errorText("cannot write", temporary, saved);
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "cannot write " + path.string() + ": " + error.message();
    }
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
