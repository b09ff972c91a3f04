// Kelvaro's command line (see command_line.h).

#include "app/command_line.h"

namespace kelvaro {

namespace {

// For the problem "unknown option '-x'" this gives "kelvaro: unknown option '-x'. Try 'kelvaro
// --help'.", with no newline at the end.
std::string tryHelp(const std::string& problem) {
    return "kelvaro: " + problem + ". Try 'kelvaro --help'.";
}

// A count of 1 gives "1 display" and 3 gives "3 displays"; resetReport only calls it with counts
// above zero.
std::string displays(int count) {
    return std::to_string(count) + (count == 1 ? " display" : " displays");
}

} // namespace

// The first argument it does not know ends the scan, so "--help -x" is a Usage error even though
// help came first; a repeated known option only sets its flag again.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
    bool help = false;
    bool version = false;
    bool methods = false;
    bool reset = false;
    for (const std::string_view argument : arguments) {
        // A lone "-" is one character long, so it is reported as an unexpected argument; "--"
        // starts with a dash and is reported as an unknown option.
        if (argument == "-h" || argument == "--help")
            help = true;
        else if (argument == "-V" || argument == "--version")
            version = true;
        else if (argument == "--methods")
            methods = true;
        else if (argument == "--reset")
            reset = true;
        else if (argument.size() > 1 && argument.front() == '-')
            return {CommandLine::Action::Usage,
                    tryHelp("unknown option '" + std::string(argument) + "'")};
        else
            return {CommandLine::Action::Usage,
                    tryHelp("unexpected argument '" + std::string(argument) + "'")};
    }
    // These checks run in the documented order, so "--reset --version" prints the version and
    // resets nothing.
    if (help)
        return {CommandLine::Action::Help, {}};
    if (version)
        return {CommandLine::Action::Version, {}};
    if (methods)
        return {CommandLine::Action::Methods, {}};
    if (reset)
        return {CommandLine::Action::Reset, {}};
    // No arguments gives the default: Run with an empty error.
    return {};
}

std::string helpText() {
    return "Usage: kelvaro [OPTION]\n"
           "Hides an idle mouse pointer, tints the display to a colour temperature, turns\n"
           "the screen into test cards, and blocks the keyboard, from one small window.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "      --methods  list the ways this build tints the display and hides the\n"
           "                 pointer, and the ones this session would use, and exit\n"
           "      --reset    put the displays' own colour back and exit: as Kelvaro saved\n"
           "                 it before tinting, or linear ramps where it saved none.\n"
           "                 A Kelvaro still running keeps its settings and tints the\n"
           "                 display again when they or the display change.\n"
           "\n"
           "Kelvaro opens on the X11 display named by DISPLAY and takes no other\n"
           "arguments, toolkit options included.\n";
}

std::string versionText(std::string_view version) {
    return "kelvaro " + std::string(version) + "\n";
}

// For fromSaved 2 and linear 1 the line reads "Reset 2 displays to their own colour, as Kelvaro
// saved it, and 1 other to linear ramps."
std::string resetReport(const ResetOutcome& outcome) {
    std::string line;
    if (outcome.fromSaved > 0) {
        line = "Reset " + displays(outcome.fromSaved) + " to " +
               (outcome.fromSaved == 1 ? "its" : "their") + " own colour, as Kelvaro saved it";
        if (outcome.linear > 0)
            line += ", and " + std::to_string(outcome.linear) +
                    (outcome.linear == 1 ? " other" : " others") + " to linear ramps";
    } else if (outcome.linear > 0) {
        line = "Reset " + displays(outcome.linear) + " to linear ramps";
    } else {
        // Both counts at zero give this sentence instead.
        line = "No display has colour ramps to reset";
    }
    // The note about a running Kelvaro goes before the closing full stop and newline that every
    // report ends with.
    if (outcome.otherRunning)
        line += "; the Kelvaro running on this display tints it again when its settings or "
                "the display change, until it ends";
    return line + ".\n";
}

} // namespace kelvaro
