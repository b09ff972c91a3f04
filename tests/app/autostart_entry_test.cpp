// The login item's autostart entry text.

#include "app/autostart_entry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace kelvaro {
namespace {

// Returns what follows "Exec=" on the first line that starts with it, or an empty string when
// there is none, so the table below checks only the command.
std::string execLine(const std::string& entry) {
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    return {};
}

// Each row pairs a path with the Exec value expected. A plain path stays bare. A path with a
// space, quote, dollar or backslash is wrapped in quotes: a quote or dollar gains two backslashes
// before it, and a backslash becomes four. A percent sign is doubled even when the path stays
// unquoted.
TEST(AutostartEntry, QuotesThePathAsTheDesktopEntryFormatAsks) {
    const std::pair<std::string, std::string> rows[] = {
        {"/usr/bin/kelvaro", "/usr/bin/kelvaro"},
        {"/opt/My Tools/kelvaro", "\"/opt/My Tools/kelvaro\""},
        {"/opt/a\"b/kelvaro", "\"/opt/a\\\\\"b/kelvaro\""},
        {"/opt/$HOME/kelvaro", "\"/opt/\\\\$HOME/kelvaro\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/kelvaro", "/opt/100%%/kelvaro"},
    };
    for (const auto& [path, exec] : rows) {
        const auto entry = autostartEntry(path);
        ASSERT_TRUE(entry) << path;
        EXPECT_EQ(execLine(*entry), exec) << path;
        EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_NE(entry->find("\nType=Application\n"), std::string::npos);
        EXPECT_NE(entry->find("\nName=Kelvaro\n"), std::string::npos);
    }
    // An empty path yields no entry, while a path with non-ASCII bytes and a space comes back byte
    // for byte inside quotes.
    EXPECT_FALSE(autostartEntry(""));
    EXPECT_EQ(execLine(autostartEntry("/opt/Caf\xc3\xa9 \xe2\x82\xac/kelvaro").value_or("")),
              "\"/opt/Caf\xc3\xa9 \xe2\x82\xac/kelvaro\"");
}

// Paths a desktop entry cannot hold: its lines are UTF-8 without control characters,
// and desktop tools skip a whole entry that breaks this.
const char* const kUnwritablePaths[] = {
    "/opt/two\nlines/kelvaro",
    "/opt/carriage\rreturn",
    "/opt/tab\there/kelvaro",
    "/opt/bell\a/kelvaro",
    "/opt/escape\x1b[1m",
    "/opt/delete\x7f/kelvaro",
    "/opt/latin1-caf\xe9",
    "/opt/cut-short\xc3",
    "/opt/stray\x80"
    "continuation",
    "/opt/overlong\xc0\xaf",
    "/opt/surrogate\xed\xa0\x80",
    "/opt/too-high\xf4\x90\x80\x80",
};

// Each listed path must be refused outright rather than escaped; PrintToString shows its control
// bytes readably when a check fails.
TEST(AutostartEntry, RefusesPathsADesktopEntryCannotHold) {
    for (const char* path : kUnwritablePaths)
        EXPECT_FALSE(autostartEntry(path)) << testing::PrintToString(std::string(path));
}

} // namespace
} // namespace kelvaro
