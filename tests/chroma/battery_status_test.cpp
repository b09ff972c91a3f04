/*
 * Checks that batteryTextFromOutput turns the optional output of a battery status command into a
 * short overlay line such as "95% - 5:12 left", or into the empty text when nothing usable is
 * found. The cases fix which line is read and how the first percentage is picked. They also fix
 * which state words choose the suffix and that a time counts only before " remaining". Malformed
 * UTF-8 empties the whole answer instead of being skipped.
 */
#include "chroma/battery_status.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

// Only the line after this one is read, so its wording does not matter; the "CR LF" and U+2028
// cases use other first lines and still parse.
const std::string kHeader = "Now drawing from 'Battery Power'\n";

// One table row: a label printed on failure, the command output or nullopt when the command could
// not run, and the expected overlay text.
struct BatteryCase {
    const char* name;
    std::optional<std::string> output;
    std::string expected;
};

// "discharging" holds "charging" as a substring, yet its rows expect "left" or no suffix, so a
// discharging line is recognised before the charging check can claim it.
TEST(BatteryStatus, CondensesTheSecondLineOfTheCommand) {
    // A time is taken only when " remaining" follows it; charging rows put it in brackets,
    // discharging rows add "left".
    const BatteryCase cases[] = {
        {"discharging with time",
         kHeader + " -InternalBattery-0 (id=123)\t95%; discharging; 5:12 remaining present: true\n",
         "95% - 5:12 left"},
        {"charged", kHeader + " -InternalBattery-0\t100%; charged; 0:00 remaining present: true\n",
         "100% - Fully Charged"},
        {"charging with time", kHeader + " -InternalBattery-0\t80%; charging; 1:05 remaining\n",
         "80% - Charging (1:05)"},
        {"charging without time",
         kHeader + " -InternalBattery-0\t80%; charging; (no estimate) present: true\n",
         "80% - Charging"},
        {"discharging, no estimate",
         kHeader + " -InternalBattery-0\t40%; discharging; (no estimate)\n",
         "40% - Calculating..."},
        {"discharging, neither", kHeader + " -InternalBattery-0\t40%; discharging;\n", "40%"},
        {"percentage only", kHeader + " -InternalBattery-0\t63%; finishing charge\n", "63%"},
        // The state words are tested as substrings, so "not charging" reads as charging.
        {"AC attached, not charging",
         kHeader + " -InternalBattery-0\t77%; AC attached; not charging\n", "77% - Charging"},
        {"state words are case-sensitive", kHeader + " -InternalBattery-0\t50%; Charged\n", "50%"},
        {"first percentage wins", kHeader + " a 12% b 34%\n", "12%"},
        {"digits not before % are skipped", kHeader + " cell 3 at 88%; discharging\n", "88%"},
        {"time needs ' remaining'", kHeader + " 70%; discharging; 2:10 left\n", "70%"},
        {"first full time match", kHeader + " 70%; discharging; 1:2:30 remaining\n",
         "70% - 2:30 left"},
        {"no trailing newline", kHeader + " 55%; charged", "55% - Fully Charged"},
        {"CR LF line ends", "Now drawing from 'AC Power'\r\n -InternalBattery-0\t90%; charging\r\n",
         "90% - Charging"},
        {"only the second line is read", kHeader + " 20%; discharging\n 99%; charged\n", "20%"},
    };
    // Each row is checked on its own and a failure names the row, so one bad row does not hide the
    // others.
    for (const BatteryCase& c : cases)
        EXPECT_EQ(batteryTextFromOutput(c.output), c.expected) << c.name;
}

// Every row here yields "", the same text as a command that could not start, so a caller cannot
// tell these causes apart.
TEST(BatteryStatus, GivesTheEmptyTextWhenNothingUsableIsKnown) {
    const BatteryCase cases[] = {
        {"cannot start", std::nullopt, ""},
        {"empty answer", std::string(), ""},
        {"one line only", std::string("Now drawing from 'AC Power'"), ""},
        {"one line with a percentage", std::string("95%; discharging; 5:12 remaining"), ""},
        {"no percentage (no battery)", kHeader + " no battery here; charged\n", ""},
        {"empty second line", kHeader + "\n 95%; charged\n", ""},
        {"invalid UTF-8", kHeader + " 95%; discharging \xff\xfe\n", ""},
        {"truncated UTF-8 sequence", kHeader + " 95%; charged \xE2\x82\n", ""},
        {"overlong encoding", kHeader + " 95%; charged \xC0\xAF\n", ""},
        {"encoded surrogate", kHeader + " 95%; charged \xED\xA0\x80\n", ""},
    };
    for (const BatteryCase& c : cases)
        EXPECT_EQ(batteryTextFromOutput(c.output), c.expected) << c.name;
}

// Unlike the malformed rows above, valid multi-byte sequences are kept and passed over, so only
// broken ones empty the answer.
TEST(BatteryStatus, AcceptsValidNonAsciiText) {
    // A line with multi-byte text around the numbers still parses.
    EXPECT_EQ(batteryTextFromOutput(kHeader + " Batterie \xC3\xA9tat 64%; discharging; 3:01 "
                                              "remaining \xF0\x9F\x94\x8B\n"),
              "64% - 3:01 left");
    // U+2028 LINE SEPARATOR ends a line like a newline does.
    EXPECT_EQ(batteryTextFromOutput("header\xE2\x80\xA8 31%; charged"), "31% - Fully Charged");
}

} // namespace
} // namespace kelvaro
