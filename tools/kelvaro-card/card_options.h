#pragma once

// kelvaro-card's command line: the options, their ranges and their messages.
// No Qt here, so the parser can be fuzzed on its own.

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvaro::card {

constexpr int kMaxSide = 16384;
constexpr long long kMaxFrame = 1000000;

extern const char* const kUsage;

struct Options {
    std::string pattern;
    int width = 0;
    int height = 0;
    double brightness = 100;
    long long frame = 0;
    bool markers = false;
    double markerBrightness = 1.0;
    double markerThickness = 12.0;
    double markerScale = 1.0;
    std::string output;         // "-" is standard output
    std::string format = "PNG"; // the image writer's name for the output's format
};

// Bad input: the message is one line, printed after "kelvaro-card: ".
struct Failure {
    std::string message;
};

enum class Command { Render, List, Help, Version };

// The arguments after the program name. Throws Failure for bad input.
Command parseArguments(const std::vector<std::string>& arguments, Options& options);

// The writer format for an output name, from its extension in any case: "PNG",
// "JPEG", "BMP" or "PPM"; empty for any other name. Standard output gets PNG.
std::string formatForOutput(const std::string& output);

// Text from the user in double quotes, with control characters written as
// escapes, so that a message stays on one line whatever was typed.
std::string quoted(const std::string& text);

} // namespace kelvaro::card
