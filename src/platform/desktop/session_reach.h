#pragma once

// Desktop backend: which of Kelvaro's tools can work in the session it was
// started in, by which method, and what it tells the user about the others.
// Implements: the facts read at start from the environment, the X server (the
// session type, WAYLAND_DISPLAY, the XWAYLAND extension, RandR and its output
// names, the main CRTC's gamma size) and, under Xwayland, the compositor (its
// gamma control, sway's IPC); the choice of the display tint and pointer
// hiding methods; the judgement of what the facts allow; the start-up notice,
// the list of methods (--methods) and the message for a start without a
// reachable X display. The choice, the judgement and the texts are pure, so
// every session can be tried in a test.
// Does not implement: changes of the session while Kelvaro runs, Wayland
// keyboard blocking, compositors other than wlroots ones and sway.
//
// The X server decides, not the environment: an X server in a Wayland session
// that is not Xwayland (a nested or virtual one) serves its own clients fully,
// and its RandR ramps are the ones to change; Xwayland reached without
// WAYLAND_DISPLAY (through sudo or ssh) is still Xwayland. Xwayland is told by
// its extension (newer servers) or by its RandR output names, "XWAYLAND0" and
// on (every version). Only under Xwayland is the compositor asked anything.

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
    // The compositor at WAYLAND_DISPLAY gives gamma control of its first output
    // with ramps of a usable size (the wlroots gamma-control protocol).
    bool waylandGamma = false;
    // SWAYSOCK reaches a sway.
    bool swayIpc = false;

    bool xwayland() const { return xwaylandExtension || xwaylandOutputs; }
};

// How the display is tinted: RandR gamma ramps on the X server, or the
// compositor's gamma control where the X server is Xwayland, which ignores
// ramps.
enum class DisplayMethod { RandR, WaylandGamma };
// How the pointer is hidden beyond Kelvaro's own windows: XFixes on the X
// server, and under Xwayland on sway, sway's own hide_cursor as well.
enum class PointerMethod { XFixes, Sway };

struct SessionMethods {
    DisplayMethod display = DisplayMethod::RandR;
    PointerMethod pointer = PointerMethod::XFixes;
};

SessionMethods chooseMethods(const SessionFacts& facts);

// The names --methods and the notice use: "randr", "wayland-gamma", "xfixes",
// "sway".
const char* methodName(DisplayMethod method);
const char* methodName(PointerMethod method);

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

// What --methods prints, ending in a newline: every method this build has,
// and, with the facts of a session, the ones it would use there and whether
// they can work.
std::string methodsText(const std::optional<SessionFacts>& session);

// The facts of this session: the environment's, and the X server's at
// DISPLAY, read over a connection of their own that is closed again; under
// Xwayland, the compositor's, over connections of their own that change
// nothing (a gamma control is asked for and dropped before any ramp is sent).
// Nothing when that X server cannot be reached.
std::optional<SessionFacts> readSessionFacts();

} // namespace kelvaro::desktop
