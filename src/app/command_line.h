#pragma once

// Kelvaro's command line: what a start is asked to do, and the texts it
// answers with. Read before anything touches the display, so that asking for
// help or the version never tints a screen or opens a window.

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

struct CommandLine {
    enum class Action {
        // No arguments: the application itself.
        Run,
        Help,
        Version,
        // Lists the display and pointer methods, and the session's.
        Methods,
        // Puts the displays' own colour back and ends.
        Reset,
        // A wrong command line; error holds the line for standard error.
        Usage,
    };
    Action action = Action::Run;
    std::string error;
};

// The exit status of a wrong command line, as other command-line tools have it.
constexpr int kUsageExitStatus = 2;

// The arguments after the program's name. Any argument Kelvaro does not know
// makes the whole line wrong, toolkit options too: the windows and the
// display services must use the one X display named by DISPLAY. With several
// known options the one that changes least wins: help, then version, then
// methods, then reset.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// What --help prints, ending in a newline.
std::string helpText();
// "kelvaro <version>" and a newline.
std::string versionText(std::string_view version);

// What a reset did, for its one line of report.
struct ResetOutcome {
    // Displays given the ramps a run saved as their own.
    int fromSaved = 0;
    // Displays given linear ramps, having none saved.
    int linear = 0;
    // A Kelvaro runs on this display and keeps its settings.
    bool otherRunning = false;
};

// One line, ending in a newline, saying what the reset did.
std::string resetReport(const ResetOutcome& outcome);

} // namespace kelvaro
