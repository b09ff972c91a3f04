// sway's pointer hiding through its IPC: the framing and the commands as
// pure functions, then the real thing against a headless sway, whose debug
// log names every command it handled.

#include "platform/desktop/sway_ipc.h"
#include "platform/desktop/sway_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/headless_sway.h"

namespace kelvaro::desktop {
namespace {

using testing::HeadlessSway;

// A framed message is a 14-byte header that starts with i3-ipc, followed by the payload; 23 is the
// length of the command string, which the parsed header must give back along with the type.
TEST(SwayIpc, FramesAMessageAndReadsAHeaderBack) {
    const std::string message = swayIpcMessage(kSwayRunCommand, "seat * hide_cursor 3000");
    ASSERT_EQ(message.size(), 14u + 23u);
    EXPECT_EQ(message.substr(0, 6), "i3-ipc");
    EXPECT_EQ(message.substr(14), "seat * hide_cursor 3000");
    const auto header = parseSwayIpcHeader(message);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->length, 23u);
    EXPECT_EQ(header->type, kSwayRunCommand);

    // A 13-byte prefix is too short for a header and a changed magic is refused, while an empty
    // payload of type 4 still parses.
    EXPECT_FALSE(parseSwayIpcHeader(message.substr(0, 13)));
    EXPECT_FALSE(parseSwayIpcHeader("i3-ipX" + message.substr(6)));
    EXPECT_EQ(parseSwayIpcHeader(swayIpcMessage(4, ""))->type, 4u);
}

// Only a non-empty JSON array whose every element has a boolean success of true counts; a string
// "true", a missing key, a non-object element, a bare object or truncated JSON all fail.
TEST(SwayIpc, OnlyAReplyWhereEveryCommandSucceededCounts) {
    const struct {
        const char* reply;
        bool succeeded;
    } rows[] = {
        {R"([{"success": true}])", true},
        {R"([{"success": true}, {"success": true}])", true},
        {R"([{"success": true}, {"success": false, "error": "x"}])", false},
        {R"([{"success": false, "parse_error": true, "error": "Expected an integer timeout"}])",
         false},
        {R"([])", false},
        {R"({"success": true})", false},
        {R"([{"success": "true"}])", false},
        {R"([{}])", false},
        {R"([true])", false},
        {"", false},
        {"[{\"success\": tr", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(swayCommandSucceeded(row.reply), row.succeeded);
    }
}

// Seconds become milliseconds, so 12.9 gives 12900; 0.0004 is raised to 1 because 0 would mean
// never, while null, zero, negative, NaN and infinity give 0, and 1e12 is capped at 86400000, one
// day.
TEST(SwayIpc, HideCursorCommandForEveryIdleTime) {
    const struct {
        std::optional<double> seconds;
        const char* command;
    } rows[] = {
        {3.0, "seat * hide_cursor 3000"},
        {12.9, "seat * hide_cursor 12900"},
        {2.5, "seat * hide_cursor 2500"},
        {0.0004, "seat * hide_cursor 1"}, // rounds to 0, which would mean never
        {std::nullopt, "seat * hide_cursor 0"},
        {0.0, "seat * hide_cursor 0"},
        {-5.0, "seat * hide_cursor 0"},
        {std::numeric_limits<double>::quiet_NaN(), "seat * hide_cursor 0"},
        {std::numeric_limits<double>::infinity(), "seat * hide_cursor 0"},
        {1e12, "seat * hide_cursor 86400000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(hideCursorCommand(row.seconds), row.command);
    }
}

// Records what reaches the X11 pointer underneath.
struct RecordingPointer : Pointer {
    // A fixed value, so the test can tell that the call was passed through to this pointer.
    double secondsSinceLastEventType(int, int) const override { return 4.5; }
    void setHiddenUntilMouseMoves(bool hidden) override { hides.push_back(hidden); }
    void showCursor(DisplayID display) override { shows.push_back(display); }
    void warpMouseCursorPosition(Point point) override { warps.push_back(point); }
    // Each call is appended in order, so the test sees exactly what reached the X11 pointer.
    std::vector<bool> hides;
    std::vector<DisplayID> shows;
    std::vector<Point> warps;
};

TEST(SwayPointer, SetsSwaysHidingOnEveryChangeAndClearsItAtTheEnd) {
    HeadlessSway sway;
    if (!sway.whyNot().empty())
        GTEST_SKIP() << sway.whyNot();
    auto recording = std::make_unique<RecordingPointer>();
    // A reference taken before the pointer is moved into SwayPointer, which then owns it; it stays
    // valid only while that SwayPointer lives.
    RecordingPointer& x11 = *recording;
    {
        SwayPointer pointer(std::move(recording), std::make_unique<SwayIpc>(sway.ipcSocket()));
        pointer.setIdleHideDelay(3.0);
        pointer.setIdleHideDelay(3.0); // no change, nothing sent
        pointer.setIdleHideDelay(12.9);
        pointer.setIdleHideDelay(std::nullopt);
        pointer.setIdleHideDelay(5.0);
        // Everything else is the X11 pointer's.
        EXPECT_EQ(pointer.secondsSinceLastEventType(0, 5), 4.5);
        pointer.setHiddenUntilMouseMoves(true);
        pointer.showCursor(7);
        pointer.warpMouseCursorPosition({1, 2});
        EXPECT_EQ(x11.hides, std::vector<bool>{true});
        EXPECT_EQ(x11.shows, std::vector<DisplayID>{7});
        EXPECT_EQ(x11.warps.size(), 1u);
        // The headless sway's log lists the commands it handled; the repeated 3.0 sent nothing,
        // which leaves four.
        EXPECT_EQ(sway.commands(),
                  (std::vector<std::string>{"seat * hide_cursor 3000", "seat * hide_cursor 12900",
                                            "seat * hide_cursor 0", "seat * hide_cursor 5000"}));
    }
    // Destroying the SwayPointer sends one more hide_cursor 0, which makes five.
    EXPECT_EQ(sway.commands().back(), "seat * hide_cursor 0");
    EXPECT_EQ(sway.commands().size(), 5u);

    // Left at "never", there is nothing to clear.
    {
        SwayPointer pointer(std::make_unique<RecordingPointer>(),
                            std::make_unique<SwayIpc>(sway.ipcSocket()));
        pointer.setIdleHideDelay(std::nullopt);
    }
    // This block adds exactly one command: there is no further clearing at destruction, since the
    // delay was left at never.
    EXPECT_EQ(sway.commands().size(), 6u);
}

TEST(SwayPointer, ASwayThatWentAwayCostsOneLineAndNothingElse) {
    auto sway = std::make_unique<HeadlessSway>();
    if (!sway->whyNot().empty())
        GTEST_SKIP() << sway->whyNot();
    SwayPointer pointer(std::make_unique<RecordingPointer>(),
                        std::make_unique<SwayIpc>(sway->ipcSocket()));
    pointer.setIdleHideDelay(3.0);
    // The compositor goes away while the SwayPointer still holds its socket path.
    sway.reset();
    ::testing::internal::CaptureStderr();
    pointer.setIdleHideDelay(4.0);
    pointer.setIdleHideDelay(5.0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("sway did not take \"seat * hide_cursor 4000\""), std::string::npos)
        << said;
    // Two failed commands give exactly one line on stderr, naming the first; the second fails
    // without a word.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

} // namespace
} // namespace kelvaro::desktop
