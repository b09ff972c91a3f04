/*
 * Tests the command-line parser, the help and version text, and the line printed after a reset.
 * Each parser case gives an argument list and the one action and error message it must produce.
 * Help is checked for every option it names and for line width. The reset report is checked for
 * singular, plural, mixed and empty outcomes.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro {
namespace {

using Action = CommandLine::Action;

// One row per argument list: the action parseCommandLine must choose and, for Usage, the exact
// message; the message is empty for every other action.
struct LineCase {
    std::vector<std::string_view> arguments;
    Action action;
    // For a wrong line: the whole message.
    std::string error;
};

// Taken together the pairs rank Help over Version over Methods over Reset, so any mix resolves to
// the highest present, regardless of order.
TEST(CommandLineTest, EachArgumentListHasOneAction) {
    const std::vector<LineCase> cases = {
        {{}, Action::Run, ""},
        {{"-h"}, Action::Help, ""},
        {{"--help"}, Action::Help, ""},
        {{"-V"}, Action::Version, ""},
        {{"--version"}, Action::Version, ""},
        {{"--reset"}, Action::Reset, ""},
        {{"--methods"}, Action::Methods, ""},
        // The option that changes least wins, whatever the order.
        {{"--reset", "--help"}, Action::Help, ""},
        {{"--reset", "-V"}, Action::Version, ""},
        {{"--version", "--help"}, Action::Help, ""},
        {{"--reset", "--reset"}, Action::Reset, ""},
        {{"--reset", "--methods"}, Action::Methods, ""},
        {{"--methods", "-V"}, Action::Version, ""},
        // A wrong argument anywhere spoils the line, before any action runs.
        {{"--help", "--bogus"},
         Action::Usage,
         "kelvaro: unknown option '--bogus'. Try 'kelvaro --help'."},
        {{"--reset", "now"},
         Action::Usage,
         "kelvaro: unexpected argument 'now'. Try 'kelvaro --help'."},
        // Toolkit options are not passed on: the windows would land on another
        // display than the one Kelvaro tints.
        {{"-display", ":1"},
         Action::Usage,
         "kelvaro: unknown option '-display'. Try 'kelvaro --help'."},
        {{"-platform", "wayland"},
         Action::Usage,
         "kelvaro: unknown option '-platform'. Try 'kelvaro --help'."},
        // Near misses are not guessed at.
        {{"--Help"}, Action::Usage, "kelvaro: unknown option '--Help'. Try 'kelvaro --help'."},
        {{"--help=yes"},
         Action::Usage,
         "kelvaro: unknown option '--help=yes'. Try 'kelvaro --help'."},
        {{"-hV"}, Action::Usage, "kelvaro: unknown option '-hV'. Try 'kelvaro --help'."},
        {{"-v"}, Action::Usage, "kelvaro: unknown option '-v'. Try 'kelvaro --help'."},
        {{"--"}, Action::Usage, "kelvaro: unknown option '--'. Try 'kelvaro --help'."},
        {{"-"}, Action::Usage, "kelvaro: unexpected argument '-'. Try 'kelvaro --help'."},
        {{""}, Action::Usage, "kelvaro: unexpected argument ''. Try 'kelvaro --help'."},
    };
    // Arguments are shown bracketed so that an empty one still appears, as [], in the trace of a
    // failing case.
    for (const auto& c : cases) {
        std::string shown;
        for (const auto argument : c.arguments)
            shown += " [" + std::string(argument) + "]";
        SCOPED_TRACE("kelvaro" + shown);
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.error, c.error);
        // One line: the caller adds the newline.
        EXPECT_EQ(line.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLineTest, HelpNamesEveryOptionItTakes) {
    const std::string help = helpText();
    EXPECT_EQ(help.rfind("Usage: kelvaro", 0), 0u);
    for (const char* option : {"-h, --help", "-V, --version", "--methods", "--reset", "DISPLAY"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Fits a terminal of 80 columns.
    std::size_t start = 0;
    // end is each newline's index and start the byte after the previous one, so end - start is a
    // line's length without its newline. A last line lacking a newline is never measured, which
    // the check after the loop rules out.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    EXPECT_EQ(help.back(), '\n');
    // The version text is the program name, a space, the given version and a newline.
    EXPECT_EQ(versionText("8.4"), "kelvaro 8.4\n");
}

// Rows read as {displays set back to their saved colour, displays set to linear ramps, a running
// Kelvaro noted}. A count of 1 takes the singular, two nonzero counts join with "and … other(s)",
// the flag adds the clause about the running Kelvaro, and all zeros gets its own sentence.
TEST(CommandLineTest, ResetReportSaysWhatWasDone) {
    const struct {
        ResetOutcome outcome;
        const char* line;
    } cases[] = {
        {{1, 0, false}, "Reset 1 display to its own colour, as Kelvaro saved it.\n"},
        {{2, 0, false}, "Reset 2 displays to their own colour, as Kelvaro saved it.\n"},
        {{0, 1, false}, "Reset 1 display to linear ramps.\n"},
        {{0, 3, false}, "Reset 3 displays to linear ramps.\n"},
        {{1, 1, false},
         "Reset 1 display to its own colour, as Kelvaro saved it, and 1 other to "
         "linear ramps.\n"},
        {{2, 2, false},
         "Reset 2 displays to their own colour, as Kelvaro saved it, and 2 others "
         "to linear ramps.\n"},
        {{0, 1, true},
         "Reset 1 display to linear ramps; the Kelvaro running on this display "
         "tints it again when its settings or the display change, until it ends.\n"},
        {{0, 0, false}, "No display has colour ramps to reset.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(resetReport(c.outcome), c.line);
    }
}

} // namespace
} // namespace kelvaro
