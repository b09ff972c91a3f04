/*
 * Condenses the power-management answer into short battery text. The whole answer must be strict
 * UTF-8; it is then cut at every kind of line break, and only the second piece is read. On that
 * line the leftmost digit run followed by % gives the percentage, and the leftmost h:mm run
 * followed by " remaining" gives the time, phrased by the line's charging state. Any failure along
 * the way yields an empty string.
 */
#include "chroma/battery_status.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace kelvaro {

namespace {

// Continuation bytes have the form 10xxxxxx, so masking the top two bits must leave exactly 0x80.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t codePoint = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            codePoint = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            codePoint = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is rejected instead of being read past the
        // end.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(next))
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong three- and four-byte forms decode below their minimum; for example E0 80 80
        // decodes to 0, which is below 0x800, so it is rejected.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// The length of the line break starting at i, or 0. Line breaks are LF, VT, FF,
// CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR; CR LF counts as one break so
// that a CR LF answer keeps its battery line second.
size_t lineBreakAt(std::string_view text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r')
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f')
        return 1;
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\xC2\x85"))
        return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

// Always returns at least one piece: empty text gives one empty line, and "a\n" gives "a" plus an
// empty last piece.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (const size_t length = lineBreakAt(text, i)) {
            pieces.push_back(text.substr(start, i - start));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t digitsFrom(std::string_view text, size_t i) {
    size_t end = i;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - i;
}

// The first match of \d+% (the leftmost match starts where its digit run does).
std::string_view findPercentage(std::string_view line) {
    // A whole digit run is skipped when no % follows it, so no match starts inside a run; in "12
    // 34%" the run 12 is passed over and "34%" is returned.
    for (size_t i = 0; i < line.size();) {
        const size_t run = digitsFrom(line, i);
        if (run == 0) {
            ++i;
            continue;
        }
        if (i + run < line.size() && line[i + run] == '%')
            return line.substr(i, run + 1);
        i += run;
    }
    return {};
}

// The first match of \d+:\d+ remaining, without the " remaining".
std::string_view findRemainingTime(std::string_view line) {
    constexpr std::string_view suffix = " remaining";
    // Both parts must be non-empty and the suffix must follow the minutes directly; in "1:2:30
    // remaining" the try at 1 fails, and the scan moves on to 2 and returns "2:30".
    for (size_t i = 0; i < line.size();) {
        const size_t hours = digitsFrom(line, i);
        if (hours == 0) {
            ++i;
            continue;
        }
        const size_t colon = i + hours;
        if (colon < line.size() && line[colon] == ':') {
            const size_t minutes = digitsFrom(line, colon + 1);
            const size_t end = colon + 1 + minutes;
            if (minutes > 0 && line.substr(end).starts_with(suffix))
                return line.substr(i, end - i);
        }
        i += hours;
    }
    return {};
}

} // namespace

// A line holding "85%; discharging; 4:12 remaining" gives "85% - 4:12 left"; a charging line with
// no time gives "85% - Charging".
std::string batteryTextFromLine(const std::string& line) {
    const std::string_view percentage = findPercentage(line);

    // "discharging" contains "charging", so it has to be tested first.
    std::string time;
    if (line.find("discharging") != std::string::npos) {
        if (const std::string_view remaining = findRemainingTime(line); !remaining.empty())
            time = std::string(remaining) + " left";
        else if (line.find("no estimate") != std::string::npos)
            time = "Calculating...";
    } else if (line.find("charging") != std::string::npos) {
        time = "Charging";
        if (const std::string_view remaining = findRemainingTime(line); !remaining.empty())
            time = "Charging (" + std::string(remaining) + ")";
    } else if (line.find("charged") != std::string::npos) {
        time = "Fully Charged";
    }

    // The percentage is checked last, so a time found without a percentage still gives an empty
    // result.
    if (percentage.empty())
        return {};
    if (time.empty())
        return std::string(percentage);
    return std::string(percentage) + " - " + time;
}

std::string batteryTextFromOutput(const std::optional<std::string>& output) {
    if (!output || !isValidUtf8(*output))
        return {};
    const std::vector<std::string_view> lines = splitLines(*output);
    // An answer with no line break has only one piece and so no battery line.
    if (lines.size() < 2)
        return {};
    return batteryTextFromLine(std::string(lines[1]));
}

} // namespace kelvaro
