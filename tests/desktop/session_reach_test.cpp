/*
 * Checks the pure functions that turn facts about a session into a choice of display and pointer
 * methods, a judgement of which tools can work, a notice for the user, the --methods text, and the
 * message given when no X display can be reached. The helpers x11 and xwayland build SessionFacts
 * for the usual servers. Each table-driven test feeds them, or hand-altered copies, through
 * chooseMethods, judgeSession, sessionNotice, methodsText and noDisplayMessage, and checks that
 * their answers agree. Nothing here talks to a real server: every input is a plain struct or
 * string.
 */
#include "platform/desktop/session_reach.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::desktop {
namespace {

// A plain X11 server with RandR; gammaSize defaults to 256, and the cases pass -1 for no output
// connected and 0 for a zero-size ramp.
SessionFacts x11(int gammaSize = 256) {
    SessionFacts facts;
    facts.sessionType = "x11";
    facts.randr = true;
    facts.gammaSize = gammaSize;
    return facts;
}

// Starts from x11() and marks the session as Wayland with Xwayland outputs, so the server is
// Xwayland; the two flags say whether the compositor offers a gamma protocol and a sway IPC
// socket.
SessionFacts xwayland(bool waylandGamma, bool swayIpc) {
    SessionFacts facts = x11();
    facts.sessionType = "wayland";
    facts.waylandDisplay = true;
    facts.xwaylandOutputs = true;
    facts.waylandGamma = waylandGamma;
    facts.swayIpc = swayIpc;
    return facts;
}

TEST(SessionReachTest, TheServerDecidesTheMethodsAndWhatCanWork) {
    using enum DisplayMethod;
    using enum PointerMethod;
    // Through sudo or ssh the environment says nothing; the server still is Xwayland.
    SessionFacts xwaylandByExtension = x11();
    // With sessionType cleared, only the extension flag marks this server as Xwayland; the table
    // expects the same three tools lost as in the case found through the environment.
    xwaylandByExtension.sessionType.clear();
    xwaylandByExtension.xwaylandExtension = true;
    // A virtual X server started from a sway session serves its own clients
    // fully: its ramps are the ones to change, and sway's pointer is not its.
    SessionFacts xvfbInSway = x11();
    // xwaylandOutputs stays false here, unlike in xwayland(); the table expects RandR and XFixes
    // with all three tools working even though waylandGamma and swayIpc are set.
    xvfbInSway.sessionType = "wayland";
    xvfbInSway.waylandDisplay = true;
    xvfbInSway.waylandGamma = true;
    xvfbInSway.swayIpc = true;
    // Without RandR the display method is still named RandR, but the table expects tint lost while
    // pointer hiding and the keyboard block still work.
    SessionFacts noRandr = x11(-1);
    noRandr.randr = false;

    // Each row gives the facts, then the methods that must be chosen and the three reach flags:
    // tint, pointer hiding, keyboard block.
    const struct {
        const char* name;
        SessionFacts facts;
        DisplayMethod display;
        PointerMethod pointer;
        bool tint, pointerHiding, keyboard;
    } cases[] = {
        {"X11", x11(), RandR, XFixes, true, true, true},
        // No output lit at the moment proves nothing about gamma.
        {"X11, no output connected", x11(-1), RandR, XFixes, true, true, true},
        {"Xwayland, no compositor means", xwayland(false, false), RandR, XFixes, false, false,
         false},
        {"Xwayland by extension", xwaylandByExtension, RandR, XFixes, false, false, false},
        {"Xwayland, wlroots gamma", xwayland(true, false), WaylandGamma, XFixes, true, false,
         false},
        // A headless sway: its output has no ramps.
        {"Xwayland, sway without ramps", xwayland(false, true), RandR, Sway, false, true, false},
        {"Xwayland, sway", xwayland(true, true), WaylandGamma, Sway, true, true, false},
        {"Xvfb in a sway session", xvfbInSway, RandR, XFixes, true, true, true},
        {"no RandR", noRandr, RandR, XFixes, false, true, true},
        {"gamma size 0", x11(0), RandR, XFixes, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Choosing a method and judging whether it can work are separate: in the row for sway
        // without ramps, RandR and Sway are chosen, yet tint is still expected false.
        const SessionMethods methods = chooseMethods(c.facts);
        EXPECT_EQ(methods.display, c.display);
        EXPECT_EQ(methods.pointer, c.pointer);
        const SessionReach reach = judgeSession(c.facts);
        EXPECT_EQ(reach.displayTint, c.tint);
        EXPECT_EQ(reach.pointerHiding, c.pointerHiding);
        EXPECT_EQ(reach.keyboardBlock, c.keyboard);
        const auto notice = sessionNotice(reach);
        // A notice exists exactly when some tool is lost, and the reason and remedy are empty
        // exactly when everything works.
        EXPECT_EQ(notice.has_value(), !reach.everything());
        // Whatever is lost comes with a why and a how.
        EXPECT_EQ(reach.reason.empty(), reach.everything());
        EXPECT_EQ(reach.remedy.empty(), reach.everything());
        // Under Xwayland the why names what Wayland denies, and nothing a
        // compositor's method makes up for.
        if (c.facts.xwayland()) {
            // A plain substring test on the reason text.
            const auto says = [&](const char* part) {
                return reach.reason.find(part) != std::string::npos;
            };
            // In the row for wlroots gamma, for example, tint works, so the reason must not
            // mention colour; pointer hiding is lost, so it must mention the pointer.
            EXPECT_EQ(says("change the display's colour"), !c.tint) << reach.reason;
            EXPECT_EQ(says("hide the pointer"), !c.pointerHiding) << reach.reason;
        }

        // --methods says the same as the notice.
        const std::string text = methodsText(c.facts);
        // Each --methods line is a label padded to a fixed column, then the method's name, then a
        // newline or, when the tool is lost, a suffix that differs for tint and for the pointer.
        EXPECT_NE(text.find(std::string("  display tint    ") + methodName(c.display) +
                            (c.tint ? "\n" : " (cannot work here)\n")),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("  pointer hiding  ") + methodName(c.pointer) +
                            (c.pointerHiding ? "\n" : " (X11 windows only here)\n")),
                  std::string::npos)
            << text;
    }
}

TEST(SessionReachTest, MethodsAreListedWithOrWithoutASession) {
    // Without session facts, methodsText still lists all four methods but has no In this session
    // part.
    const std::string alone = methodsText(std::nullopt);
    for (const char* method : {"  randr  ", "  wayland-gamma  ", "  xfixes  ", "  sway  "})
        EXPECT_NE(alone.find(method), std::string::npos) << method;
    EXPECT_EQ(alone.find("In this session"), std::string::npos);
    // The X11 session's text must begin with the text given without a session, so the session part
    // can only follow it.
    EXPECT_EQ(methodsText(x11()).rfind(alone, 0), 0u);
    // Walks the text one newline at a time, requiring each line to have at most 80 characters; a
    // last line with no newline is not checked.
    std::size_t start = 0;
    for (std::size_t end; (end = alone.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << alone.substr(start, end - start);
}

// The notice names exactly the tools that cannot work, and says the others
// still do; its stderr line is one line.
TEST(SessionReachTest, NoticeNamesTheLostToolsAndTheWorkingOnes) {
    const std::string tint = "Screen Color Correction";
    const std::string pointer = "Mouse Auto-Hide";
    const std::string keyboard = "Keyboard Lock";
    // The title counts the lost tools: One when exactly one of the three is lost, Some when two or
    // three are.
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
        // Marker reason and remedy, so that where they land in the text and in the line can be
        // found.
        reach.reason = "Why.";
        reach.remedy = "How.";
        SCOPED_TRACE(c.stillWorking);
        const auto notice = sessionNotice(reach);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, c.title);
        // The text opens with the reason, a blank line, and then the list of what is not
        // available.
        EXPECT_EQ(notice->text.rfind("Why.\n\nNot available:\n", 0), 0u) << notice->text;
        // Everything before the still-working sentence is taken as the not-available list, so a
        // bullet found there belongs to that list.
        const std::string notAvailable = notice->text.substr(0, notice->text.find(c.stillWorking));
        EXPECT_NE(notice->text.find(std::string(c.stillWorking) + " How."), std::string::npos)
            << notice->text;
        for (const auto& [name, works] : {std::pair{tint, c.tint}, std::pair{pointer, c.pointer},
                                          std::pair{keyboard, c.keyboard}}) {
            // A bullet with the tool's name and a colon appears in the list, and the name appears
            // in the stderr line, only when that tool is lost.
            EXPECT_EQ(notAvailable.find("\u2022 " + name + ":") != std::string::npos, !works)
                << name;
            EXPECT_EQ(notice->line.find(name) != std::string::npos, !works) << name;
        }
        EXPECT_EQ(notice->line.rfind("kelvaro: not available here: ", 0), 0u);
        EXPECT_EQ(notice->line.find('\n'), std::string::npos);
        // The one-line form joins the reason and the remedy with a single space.
        EXPECT_NE(notice->line.find("Why. How."), std::string::npos);
    }
}

TEST(SessionReachTest, XwaylandNoticeSendsTheUserToAnX11Session) {
    // One Xwayland with no help from the compositor and one with both gamma and sway: both must
    // send the user to an X11 session.
    for (const SessionFacts& facts : {xwayland(false, false), xwayland(true, true)}) {
        const auto notice = sessionNotice(judgeSession(facts));
        ASSERT_TRUE(notice);
        SCOPED_TRACE(notice->line);
        for (const char* part : {"Xwayland", "Wayland session", "Log in to an X11 session"}) {
            EXPECT_NE(notice->text.find(part), std::string::npos) << part;
            EXPECT_NE(notice->line.find(part), std::string::npos) << part;
        }
    }
    // Where the compositor was asked and could not help, the notice says so.
    EXPECT_NE(judgeSession(xwayland(false, true)).reason.find("Nor does the compositor"),
              std::string::npos);
    // With gamma and sway both there, only the keyboard is lost, so the reason holds the Xwayland
    // sentence and the keyboard sentence and no sentence about the compositor.
    EXPECT_EQ(judgeSession(xwayland(true, true)).reason,
              "Kelvaro runs here through Xwayland, in a Wayland session. Wayland does not let an "
              "X11 program hold the keyboard back from other programs.");
}

// noDisplayMessage takes the display and Wayland values, where null and empty both count as unset.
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
        // Wayland is mentioned only when the display is null or empty and a Wayland value is
        // given; with :5 only the unreachable server is reported.
        EXPECT_EQ(message.find("Wayland") != std::string::npos,
                  (!c.display || !*c.display) && c.wayland);
    }
}

} // namespace
} // namespace kelvaro::desktop
