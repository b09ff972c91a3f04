// The display's own colour ramps in a file (see saved_ramps.h).

#include "guardian/saved_ramps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

namespace kelvaro::guardian {

namespace {

// The parser requires this exact first line, so a file with any other version number is refused.
constexpr std::string_view kHeader = "kelvaro-ramps 1";

// Writes one ramp as decimal values with single spaces between them and a closing line feed, the
// exact shape Reader::numbers accepts.
void appendRamp(std::string& text, const std::vector<std::uint16_t>& ramp) {
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        if (i)
            text += ' ';
        text += std::to_string(ramp[i]);
    }
    text += '\n';
}

// Reads lines and unsigned numbers from a text, refusing anything else.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }

    // A last line without its line feed yields nothing, so a file cut short mid-line is refused
    // rather than read short.
    std::optional<std::string_view> line() {
        if (atEnd())
            return std::nullopt;
        const auto end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            return std::nullopt; // every line ends with a line feed
        const std::string_view result = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return result;
    }

    // Reads exactly count values, each at most max, with one space between and nothing around
    // them: with count 2, "5 7" passes, while "5  7", " 5 7", "5 7 ", "5" and "-5 7" fail.
    template <typename Number>
    static bool numbers(std::string_view line, std::vector<Number>& out, std::size_t count,
                        unsigned long long max) {
        out.clear();
        // count is 2 for a heading, or a ramp size already checked against kMaxRampSize, before it
        // is reserved.
        out.reserve(count);
        std::size_t pos = 0;
        while (out.size() < count) {
            if (!out.empty()) {
                if (pos >= line.size() || line[pos] != ' ')
                    return false;
                ++pos;
            }
            unsigned long long value = 0;
            const auto [next, ec] =
                std::from_chars(line.data() + pos, line.data() + line.size(), value);
            // next at the start means no digit was read; the value is compared with max before the
            // narrowing cast below, so it cannot wrap.
            if (ec != std::errc() || next == line.data() + pos || value > max)
                return false;
            out.push_back(static_cast<Number>(value));
            pos = static_cast<std::size_t>(next - line.data());
        }
        return pos == line.size();
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

// The heading takes its size from the red ramp; the text reads back only when green and blue have
// that same length.
std::string formatSavedRamps(const std::vector<SavedCrtc>& crtcs) {
    std::string text(kHeader);
    text += '\n';
    for (const auto& crtc : crtcs) {
        text += "crtc " + std::to_string(crtc.crtc) + ' ' + std::to_string(crtc.red.size()) + '\n';
        appendRamp(text, crtc.red);
        appendRamp(text, crtc.green);
        appendRamp(text, crtc.blue);
    }
    return text;
}

// Reads the header, then groups of one heading and three ramp lines until the text ends; any
// deviation refuses the whole file.
std::optional<std::vector<SavedCrtc>> parseSavedRamps(std::string_view text) {
    Reader reader(text);
    if (reader.line() != kHeader)
        return std::nullopt;
    std::vector<SavedCrtc> crtcs;
    std::set<unsigned long> seen;
    while (!reader.atEnd()) {
        const auto heading = reader.line();
        // The count is checked before a new CRTC is taken, so a 65th heading refuses the file.
        if (!heading || !heading->starts_with("crtc ") || crtcs.size() == kMaxSavedCrtcs)
            return std::nullopt;
        std::vector<unsigned long long> idAndSize;
        // substr(5) skips "crtc "; the id and size are each limited to 32 bits here.
        if (!Reader::numbers(heading->substr(5), idAndSize, 2, 0xffffffffull))
            return std::nullopt;
        const auto size = static_cast<std::size_t>(idAndSize[1]);
        // A zero id, an empty or oversized ramp, or an id seen before refuses the file; insert
        // reports a repeat by returning false as its second member.
        if (idAndSize[0] == 0 || size == 0 || size > kMaxRampSize ||
            !seen.insert(static_cast<unsigned long>(idAndSize[0])).second)
            return std::nullopt;
        SavedCrtc crtc;
        crtc.crtc = static_cast<unsigned long>(idAndSize[0]);
        // Each ramp needs its own line of exactly size values up to 65535, in the order red,
        // green, blue.
        for (auto* ramp : {&crtc.red, &crtc.green, &crtc.blue}) {
            const auto values = reader.line();
            if (!values || !Reader::numbers(*values, *ramp, size, 65535))
                return std::nullopt;
        }
        crtcs.push_back(std::move(crtc));
    }
    // A file holding only the header gives an empty list, not nothing.
    return crtcs;
}

std::filesystem::path savedRampsFile(const std::filesystem::path& folder,
                                     const std::string& displayKey) {
    return folder / ("ramps-" + displayKey);
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t maxBytes) {
    // O_NOFOLLOW makes a symlink at the path fail to open; fstat then refuses anything that is not
    // a regular file or is already larger than maxBytes.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::string text;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) <= maxBytes;
    char chunk[65536];
    // The size is checked again while reading, as the file can grow after fstat; a file that
    // passes maxBytes midway is refused.
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // An interrupted read is retried; a read of 0 ends the file, while an error refuses the
        // whole read.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        ok = text.size() <= maxBytes;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return text;
}

bool writeFileAtomically(const std::filesystem::path& file, std::string_view text,
                         std::string* error) {
    // The temporary file is the path plus ".tmp", opened 0600 with truncation, so a leftover from
    // an earlier attempt is overwritten.
    const std::filesystem::path temp = file.string() + ".tmp";
    std::string failure;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = std::strerror(errno);
    } else {
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failure = std::strerror(errno);
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        // fsync comes before the rename so the name is not moved onto data still unwritten; the
        // first failure is kept and later ones do not replace it.
        if (failure.empty() && ::fsync(fd) != 0)
            failure = std::strerror(errno);
        if (::close(fd) != 0 && failure.empty())
            failure = std::strerror(errno);
        // rename replaces the target in one step, so a reader finds either the old file or the new
        // one whole.
        if (failure.empty() && std::rename(temp.c_str(), file.c_str()) != 0)
            failure = std::strerror(errno);
        // On any failure after the open, the temporary file is removed and the target keeps its
        // previous contents.
        if (!failure.empty())
            ::unlink(temp.c_str());
    }
    if (!failure.empty() && error)
        *error = "cannot write " + file.string() + ": " + failure;
    return failure.empty();
}

} // namespace kelvaro::guardian
