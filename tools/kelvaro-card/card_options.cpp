/*
 * Turns the command-line words after the program name into an Options record and a Command,
 * throwing Failure with a one-line message at the first bad word. parseArguments walks the words
 * in order, splits "--name=value" forms, and passes each value to a checker: parseSize for WxH,
 * numberInRange for real-valued options and parseWhole for the frame count. A repeated option
 * overwrites its earlier value. --help, --list and --version return at once, so later words and
 * the required options go unchecked. quoted wraps user text in messages so control characters
 * cannot break the line, and formatForOutput maps the output name to a writer format.
 */
#include "card_options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace kelvaro::card {

// The ranges and defaults stated here repeat the limits in parseArguments, kMaxSide, kMaxFrame and
// Options, and must change with them.
const char* const kUsage =
    "Usage: kelvaro-card --pattern TITLE --size WxH [--brightness PERCENT] [--frame N]\n"
    "                    [--markers] [--marker-brightness V] [--marker-thickness PT]\n"
    "                    [--marker-scale S] --output FILE\n"
    "       kelvaro-card --list\n"
    "       kelvaro-card --help\n"
    "       kelvaro-card --version\n"
    "\n"
    "Renders a test card of the chroma key tool to an 8-bit RGB image file.\n"
    "\n"
    "  --pattern TITLE           one of the 21 control-panel titles (see --list)\n"
    "  --size WxH                card size in points, one pixel each, 1 to 16384 a side\n"
    "  --brightness PERCENT      pattern brightness, 10 to 100 (default 100)\n"
    "  --frame N                 draw after N motion-animation ticks (1/60 s each) of the\n"
    "                            freshly selected pattern, 0 to 1000000 (default 0)\n"
    "  --markers                 draw the tracking markers over the pattern\n"
    "  --marker-brightness V     marker grey level, 0 to 1 (default 1.0)\n"
    "  --marker-thickness PT     marker line width, 2 to 40 (default 12)\n"
    "  --marker-scale S          marker arm length multiplier, 0.1 to 3.0 (default 1.0)\n"
    "  --output FILE             the image to write, whole or not at all; its extension\n"
    "                            picks the format: .png, .jpg or .jpeg (quality 95),\n"
    "                            .bmp, .ppm; - writes a PNG to standard output. An\n"
    "                            existing FILE must be a regular file, and is replaced\n"
    "  --list                    print the 21 titles, one a line, and exit\n"
    "  --help                    print this help and exit\n"
    "  --version                 print the version and exit\n";

std::string formatForOutput(const std::string& output) {
    if (output == "-")
        return "PNG";
    // A dot counts only after the last slash, so "v1.2/card" has no extension and is refused,
    // while "Out/Card.PNG" gives "png" and so "PNG"; "card." gives an empty extension, also
    // refused.
    const size_t slash = output.rfind('/');
    const size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension;
    // Going through unsigned char keeps bytes above 0x7f non-negative, as std::tolower requires.
    for (const unsigned char c : output.substr(dot + 1))
        extension += static_cast<char>(std::tolower(c));
    if (extension == "png")
        return "PNG";
    if (extension == "jpg" || extension == "jpeg")
        return "JPEG";
    if (extension == "bmp")
        return "BMP";
    if (extension == "ppm")
        return "PPM";
    return {};
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        // The backslash is escaped too, so a backslash the user typed cannot pass for an escape
        // made here.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            // A tab, 0x09, becomes the four characters \x09; eight bytes hold those four and the
            // terminator.
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace {

// A range limit as people write it: 0.1, 10, 3.
std::string shortest(double value) {
    char text[32];
    // %g writes 0.1, 10 and 3 rather than 10.000000.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, so "12pt" and " 12" fail; overflow sets ec, and "inf" or
    // "nan", which from_chars accepts, are refused as not finite.
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseWhole(std::string_view text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Overflow past long long sets ec and fails; "-5" parses, and callers refuse it by range.
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

double numberInRange(const std::string& option, const std::string& text, double lo, double hi) {
    const auto value = parseNumber(text);
    if (!value)
        throw Failure{option + " needs a number, not " + quoted(text)};
    if (*value < lo || *value > hi)
        throw Failure{option + " must be from " + shortest(lo) + " to " + shortest(hi) + ", not " +
                      quoted(text)};
    return *value;
}

void parseSize(const std::string& text, Options& options) {
    // The first x or X splits the text: "1920x1080" gives 1920 and 1080, while "1920x" leaves an
    // empty height, which parseWhole refuses.
    const size_t x = text.find_first_of("xX");
    const auto w =
        x == std::string::npos ? std::nullopt : parseWhole(std::string_view(text).substr(0, x));
    const auto h =
        x == std::string::npos ? std::nullopt : parseWhole(std::string_view(text).substr(x + 1));
    if (!w || !h)
        throw Failure{"--size must be WIDTHxHEIGHT in whole points, such as 1920x1080, not " +
                      quoted(text)};
    // Both sides are checked while still long long, so the narrowing to int below never truncates.
    if (*w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide)
        throw Failure{"--size must be from 1 to " + std::to_string(kMaxSide) +
                      " points a side, not " + quoted(text)};
    options.width = static_cast<int>(*w);
    options.height = static_cast<int>(*h);
}

} // namespace

Command parseArguments(const std::vector<std::string>& arguments, Options& options) {
    const size_t argc = arguments.size();
    bool havePattern = false, haveSize = false, haveOutput = false;
    for (size_t i = 0; i < argc; ++i) {
        // A copy, because an inline value is cut off it below.
        std::string arg = arguments[i];
        std::optional<std::string> inlineValue;
        // Only words starting with "--" split, at the first '=': "--output=a=b.png" gives
        // "a=b.png", while "-h=x" is left whole and ends as an unknown argument.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // Without an inline value this consumes the next word by advancing i, so that word is
        // never read as an option even if it begins with "--"; "--pattern=" yields an empty value.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw Failure{quoted(arg) + " needs a value"};
            return arguments[++i];
        };
        auto noValue = [&] {
            if (inlineValue)
                throw Failure{quoted(arg) + " takes no value"};
        };
        // Returning here leaves options holding whatever earlier words set.
        if (arg == "--help" || arg == "-h") {
            noValue();
            return Command::Help;
        }
        if (arg == "--list") {
            noValue();
            return Command::List;
        }
        if (arg == "--version") {
            noValue();
            return Command::Version;
        }
        if (arg == "--pattern") {
            options.pattern = value();
            havePattern = true;
        } else if (arg == "--size") {
            parseSize(value(), options);
            haveSize = true;
        } else if (arg == "--brightness") {
            options.brightness = numberInRange(arg, value(), 10, 100);
        } else if (arg == "--frame") {
            const std::string text = value();
            const auto n = parseWhole(text);
            // The range check happens in long long before storing, so "-1" and "1000001" are both
            // refused.
            if (!n || *n < 0 || *n > kMaxFrame)
                throw Failure{"--frame must be a whole number from 0 to " +
                              std::to_string(kMaxFrame) + ", not " + quoted(text)};
            options.frame = *n;
        } else if (arg == "--markers") {
            noValue();
            options.markers = true;
        } else if (arg == "--marker-brightness") {
            options.markerBrightness = numberInRange(arg, value(), 0, 1);
        } else if (arg == "--marker-thickness") {
            options.markerThickness = numberInRange(arg, value(), 2, 40);
        } else if (arg == "--marker-scale") {
            options.markerScale = numberInRange(arg, value(), 0.1, 3.0);
        } else if (arg == "--output") {
            options.output = value();
            // Checked before the extension, so "--output=" gets this message rather than the
            // format one.
            if (options.output.empty())
                throw Failure{"--output needs a file name"};
            options.format = formatForOutput(options.output);
            if (options.format.empty())
                throw Failure{
                    "--output must end in .png, .jpg, .jpeg, .bmp or .ppm, or be -, not " +
                    quoted(options.output)};
            haveOutput = true;
        } else {
            throw Failure{"unknown argument " + quoted(arg) + " (see --help)"};
        }
    }
    // Missing options are reported only after every word parsed, so a bad value anywhere is
    // reported first.
    if (!havePattern)
        throw Failure{"--pattern TITLE is required (see --list)"};
    if (!haveSize)
        throw Failure{"--size WxH is required"};
    if (!haveOutput)
        throw Failure{"--output FILE is required"};
    return Command::Render;
}

} // namespace kelvaro::card
