#include "app/autostart_entry.h"

namespace kelvaro {

namespace {

// A desktop entry is UTF-8 text whose values hold no control characters; desktop
// tools skip an entry that breaks either rule, so such a path is refused here
// rather than registered and silently ignored at the next login.
bool fitsInAnEntry(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = byte(i);
        if (lead < 0x20 || lead == 0x7f)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t code = 0, least = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2, code = lead & 0x1f, least = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3, code = lead & 0x0f, least = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (byte(i + k) & 0x3f);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
            (code >= 0x80 && code < 0xa0))
            return false;
        i += length;
    }
    return true;
}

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

} // namespace

std::optional<std::string> autostartEntry(const std::string& executable) {
    if (executable.empty() || !fitsInAnEntry(executable))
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

} // namespace kelvaro
