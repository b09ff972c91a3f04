#include "platform/desktop/session_reach.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::desktop {
namespace {

SessionFacts x11(int gammaSize = 256) {
    SessionFacts facts;
    facts.sessionType = "x11";
    facts.randr = true;
    facts.gammaSize = gammaSize;
    return facts;
}

TEST(SessionReachTest, TheServerDecidesWhatCanWork) {
    SessionFacts xwaylandByName = x11();
    xwaylandByName.sessionType = "wayland";
    xwaylandByName.waylandDisplay = true;
    xwaylandByName.xwaylandOutputs = true;
    // Through sudo or ssh the environment says nothing; the server still is Xwayland.
    SessionFacts xwaylandByExtension = x11();
    xwaylandByExtension.sessionType.clear();
    xwaylandByExtension.xwaylandExtension = true;
    // A virtual X server started from a Wayland session serves its own clients fully.
    SessionFacts xvfbInWayland = x11();
    xvfbInWayland.sessionType = "wayland";
    xvfbInWayland.waylandDisplay = true;
    SessionFacts noRandr = x11(-1);
    noRandr.randr = false;

    const struct {
        const char* name;
        SessionFacts facts;
        bool tint, pointer, keyboard;
    } cases[] = {
        {"X11", x11(), true, true, true},
        // No output lit at the moment proves nothing about gamma.
        {"X11, no output connected", x11(-1), true, true, true},
        {"Xwayland by output name", xwaylandByName, false, false, false},
        {"Xwayland by extension", xwaylandByExtension, false, false, false},
        {"Xvfb in a Wayland session", xvfbInWayland, true, true, true},
        {"no RandR", noRandr, false, true, true},
        {"gamma size 0", x11(0), false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionReach reach = judgeSession(c.facts);
        EXPECT_EQ(reach.displayTint, c.tint);
        EXPECT_EQ(reach.pointerHiding, c.pointer);
        EXPECT_EQ(reach.keyboardBlock, c.keyboard);
        EXPECT_EQ(sessionNotice(reach).has_value(), !reach.everything());
        // Whatever is lost comes with a why and a how.
        EXPECT_EQ(reach.reason.empty(), reach.everything());
        EXPECT_EQ(reach.remedy.empty(), reach.everything());
    }
}

// The notice names exactly the tools that cannot work, and says the others
// still do; its stderr line is one line.
TEST(SessionReachTest, NoticeNamesTheLostToolsAndTheWorkingOnes) {
    const std::string tint = "Screen Color Correction";
    const std::string pointer = "Mouse Auto-Hide";
    const std::string keyboard = "Keyboard Lock";
    const struct {
        bool tint, pointer, keyboard;
        const char* title;
        const char* stillWorking;
    } cases[] = {
        {false, false, false, "Some of Kelvaro's tools cannot work here",
         "The Chroma Key Tool works as usual."},
        {false, true, true, "One of Kelvaro's tools cannot work here",
         "Mouse Auto-Hide, Keyboard Lock and the Chroma Key Tool work as usual."},
        {true, true, false, "One of Kelvaro's tools cannot work here",
         "Screen Color Correction, Mouse Auto-Hide and the Chroma Key Tool work as usual."},
        {false, true, false, "Some of Kelvaro's tools cannot work here",
         "Mouse Auto-Hide and the Chroma Key Tool work as usual."},
    };
    for (const auto& c : cases) {
        SessionReach reach;
        reach.displayTint = c.tint;
        reach.pointerHiding = c.pointer;
        reach.keyboardBlock = c.keyboard;
        reach.reason = "Why.";
        reach.remedy = "How.";
        SCOPED_TRACE(c.stillWorking);
        const auto notice = sessionNotice(reach);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, c.title);
        EXPECT_EQ(notice->text.rfind("Why.\n\nNot available:\n", 0), 0u) << notice->text;
        const std::string notAvailable = notice->text.substr(0, notice->text.find(c.stillWorking));
        EXPECT_NE(notice->text.find(std::string(c.stillWorking) + " How."), std::string::npos)
            << notice->text;
        for (const auto& [name, works] : {std::pair{tint, c.tint}, std::pair{pointer, c.pointer},
                                          std::pair{keyboard, c.keyboard}}) {
            EXPECT_EQ(notAvailable.find("\u2022 " + name + ":") != std::string::npos, !works)
                << name;
            EXPECT_EQ(notice->line.find(name) != std::string::npos, !works) << name;
        }
        EXPECT_EQ(notice->line.rfind("kelvaro: not available here: ", 0), 0u);
        EXPECT_EQ(notice->line.find('\n'), std::string::npos);
        EXPECT_NE(notice->line.find("Why. How."), std::string::npos);
    }
}

TEST(SessionReachTest, XwaylandNoticeSendsTheUserToAnX11Session) {
    SessionFacts facts = x11();
    facts.xwaylandOutputs = true;
    const auto notice = sessionNotice(judgeSession(facts));
    ASSERT_TRUE(notice);
    for (const char* part : {"Xwayland", "Wayland session", "Log in to an X11 session"}) {
        EXPECT_NE(notice->text.find(part), std::string::npos) << part;
        EXPECT_NE(notice->line.find(part), std::string::npos) << part;
    }
}

TEST(SessionReachTest, NoDisplayMessageSaysWhatIsMissingAndHowToGetIt) {
    const struct {
        const char* display;
        const char* wayland;
        const char* missing;
    } cases[] = {
        {nullptr, nullptr, "no X display: DISPLAY is not set;"},
        {"", nullptr, "no X display: DISPLAY is not set;"},
        {nullptr, "wayland-0", "DISPLAY is not set, and Kelvaro works only on X11"},
        {"", "wayland-0", "Kelvaro works only on X11, not on Wayland itself"},
        {":5", nullptr, "the X server at DISPLAY=:5 cannot be reached"},
        // A display that cannot be reached is the fault, Wayland or not.
        {":5", "wayland-0", "the X server at DISPLAY=:5 cannot be reached;"},
    };
    for (const auto& c : cases) {
        const std::string message = noDisplayMessage(c.display, c.wayland);
        SCOPED_TRACE(message);
        EXPECT_EQ(message.rfind("kelvaro: ", 0), 0u);
        EXPECT_NE(message.find(c.missing), std::string::npos);
        EXPECT_NE(message.find("in an X11 session, or under Xvfb"), std::string::npos);
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_EQ(message.find("Wayland") != std::string::npos,
                  (!c.display || !*c.display) && c.wayland);
    }
}

} // namespace
} // namespace kelvaro::desktop
