#pragma once

// Desktop backend: which of Kelvaro's tools can work in the session it was
// started in, and what it tells the user about the others.
// Implements: the facts read at start from the environment and the X server
// (the session type, WAYLAND_DISPLAY, the XWAYLAND extension, RandR and its
// output names, the main CRTC's gamma size), the judgement of what they allow,
// the start-up notice and the message for a start without a reachable X display.
// The judgement and the texts are pure, so every session can be tried in a test.
// Does not implement: Wayland methods of its own (under Xwayland the X11 ones
// are all Kelvaro has), changes of the session while Kelvaro runs.
//
// The X server decides, not the environment: an X server in a Wayland session
// that is not Xwayland (a nested or virtual one) serves its own clients fully,
// and Xwayland reached without WAYLAND_DISPLAY (through sudo or ssh) is still
// Xwayland. Xwayland is told by its extension (newer servers) or by its RandR
// output names, "XWAYLAND0" and on (every version).

#include <optional>
#include <string>

namespace kelvaro::desktop {

// What Kelvaro could learn about its session at start.
struct SessionFacts {
    // XDG_SESSION_TYPE ("x11", "wayland", "tty", ...), empty when unset.
    std::string sessionType;
    // WAYLAND_DISPLAY is set: a Wayland compositor is around.
    bool waylandDisplay = false;
    // The X server offers the XWAYLAND extension.
    bool xwaylandExtension = false;
    // One of its RandR outputs is named XWAYLAND<n>.
    bool xwaylandOutputs = false;
    // RandR 1.2 or later: CRTCs and their gamma ramps.
    bool randr = false;
    // The gamma ramp size of the main output's CRTC; -1 when no output is
    // connected to a CRTC, which may be a moment's state and proves nothing.
    int gammaSize = -1;
};

// What can work here. A tool marked false is named in the notice, with the
// reason and the remedy, both whole sentences.
struct SessionReach {
    bool displayTint = true;
    bool pointerHiding = true;
    bool keyboardBlock = true;
    std::string reason;
    std::string remedy;

    bool everything() const { return displayTint && pointerHiding && keyboardBlock; }
};

SessionReach judgeSession(const SessionFacts& facts);

// The start-up notice: an alert's title and text, and its one line for
// standard error (without a newline).
struct SessionNotice {
    std::string title;
    std::string text;
    std::string line;
};

// Nothing when every tool can work.
std::optional<SessionNotice> sessionNotice(const SessionReach& reach);

// The one line (without a newline) for a start that found no X display: what
// is missing and how to get it. display and waylandDisplay are the
// environment's DISPLAY and WAYLAND_DISPLAY, null when unset.
std::string noDisplayMessage(const char* display, const char* waylandDisplay);

// The facts of this session: the environment's, and the X server's at
// DISPLAY, read over a connection of their own that is closed again. Nothing
// when that X server cannot be reached.
std::optional<SessionFacts> readSessionFacts();

} // namespace kelvaro::desktop
