// Which tools can work in this session, and by which method (see session_reach.h).
// Implements: the facts, the choice, the judgement and the texts. Does not
// implement: showing the notice (main.cpp puts it in an alert and on stderr).

#include "platform/desktop/session_reach.h"

#include "platform/desktop/sway_ipc.h"
#include "platform/desktop/wayland_gamma.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace kelvaro::desktop {

namespace {

// The names the main window gives the tools.
constexpr std::string_view kTint = "Screen Color Correction";
constexpr std::string_view kPointer = "Mouse Auto-Hide";
constexpr std::string_view kKeyboard = "Keyboard Lock";
constexpr std::string_view kChroma = "the Chroma Key Tool";

// Joins with ", " and puts lastJoint before the last name: three names with ", nor " give "a, b,
// nor c". One name gets no separator, and an empty list gives an empty string.
std::string joined(const std::vector<std::string_view>& names, std::string_view lastJoint) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? lastJoint : std::string_view(", ");
        text += names[i];
    }
    return text;
}

// An environment variable that is set but empty counts as unset.
const char* nonEmpty(const char* value) {
    return value && *value ? value : nullptr;
}

// Returning 0 swallows the X error, so a failed query leaves the fact at its default instead of
// ending the process.
int ignoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

} // namespace

// Starts from RandR and XFixes, and changes each only under Xwayland with the matching compositor
// facility. For example, Xwayland on sway with gamma control gives WaylandGamma and Sway.
SessionMethods chooseMethods(const SessionFacts& facts) {
    SessionMethods methods;
    // Only Xwayland ignores the ramps and keeps the pointer from other
    // programs' windows; any other X server is served by its own means.
    if (facts.xwayland() && facts.waylandGamma)
        methods.display = DisplayMethod::WaylandGamma;
    if (facts.xwayland() && facts.swayIpc)
        methods.pointer = PointerMethod::Sway;
    return methods;
}

const char* methodName(DisplayMethod method) {
    return method == DisplayMethod::WaylandGamma ? "wayland-gamma" : "randr";
}

const char* methodName(PointerMethod method) {
    return method == PointerMethod::Sway ? "sway" : "xfixes";
}

// The branches are tried in order and only the first that matches fills the reach. So under
// Xwayland a missing RandR or a gamma size of 0 is not reported, and outside Xwayland only the
// tint can be marked false.
SessionReach judgeSession(const SessionFacts& facts) {
    SessionReach reach;
    if (facts.xwayland()) {
        // Xwayland takes ramps and reads them back but never shows them, and
        // its pointer and keyboard reach only the X11 clients it serves; the
        // compositor's own means make up for what they can.
        const SessionMethods methods = chooseMethods(facts);
        reach.displayTint = methods.display == DisplayMethod::WaylandGamma;
        reach.pointerHiding = methods.pointer == PointerMethod::Sway;
        // No method exists for the keyboard under Xwayland, so it is always lost there.
        reach.keyboardBlock = false;
        std::vector<std::string_view> denied;
        if (!reach.displayTint)
            denied.push_back("change the display's colour");
        if (!reach.pointerHiding)
            denied.push_back("hide the pointer over other programs' windows");
        // Always pushed last, so ", nor " sits before it. With all three denied the sentence reads
        // "change the display's colour, hide the pointer over other programs' windows, nor hold
        // the keyboard back from other programs".
        denied.push_back("hold the keyboard back from other programs");
        reach.reason = "Kelvaro runs here through Xwayland, in a Wayland session. Wayland does "
                       "not let an X11 program " +
                       joined(denied, ", nor ") + ".";
        // Only with WAYLAND_DISPLAY set was the gamma control probed, so only then is its absence
        // stated.
        if (!reach.displayTint && facts.waylandDisplay)
            reach.reason += " Nor does the compositor give Kelvaro a gamma control it can use.";
        reach.remedy = "Log in to an X11 session to use all of Kelvaro.";
    } else if (!facts.randr) {
        reach.displayTint = false;
        reach.reason = "This X server has no RandR extension, which Kelvaro needs to change the "
                       "display's colour.";
        reach.remedy = "Run Kelvaro in an X11 desktop session, whose X server has RandR, to use "
                       "all of it.";
    } else if (facts.gammaSize == 0) {
        reach.displayTint = false;
        reach.reason = "The main display has no gamma ramps for Kelvaro to change: its driver "
                       "offers none.";
        reach.remedy = "Use a display driver with gamma ramps to tint the display.";
    }
    return reach;
}

std::optional<SessionNotice> sessionNotice(const SessionReach& reach) {
    if (reach.everything())
        return std::nullopt;
    std::vector<std::string_view> lost;
    std::vector<std::string_view> working;
    std::string details;
    if (!reach.displayTint) {
        lost.push_back(kTint);
        details += "\u2022 Screen Color Correction: the display keeps its own colour.\n";
    } else {
        working.push_back(kTint);
    }
    if (!reach.pointerHiding) {
        lost.push_back(kPointer);
        details += "\u2022 Mouse Auto-Hide: the pointer hides only over X11 windows.\n";
    } else {
        working.push_back(kPointer);
    }
    if (!reach.keyboardBlock) {
        lost.push_back(kKeyboard);
        details += "\u2022 Keyboard Lock: only keys typed into X11 windows are held back.\n";
    } else {
        working.push_back(kKeyboard);
    }
    // The chroma key tool is always listed as working, so working is never empty and front() below
    // has a character to change.
    working.push_back(kChroma);

    SessionNotice notice;
    // The singular title applies only when exactly one tool is lost.
    notice.title = lost.size() == 1 ? "One of Kelvaro's tools cannot work here"
                                    : "Some of Kelvaro's tools cannot work here";
    std::string stillWorking = joined(working, " and ");
    // Capitalises the first letter for the sentence start: "the Chroma Key Tool" becomes "The
    // Chroma Key Tool".
    stillWorking.front() = static_cast<char>(std::toupper(stillWorking.front()));
    notice.text = reach.reason + "\n\nNot available:\n" + details + "\n" + stillWorking +
                  (working.size() == 1 ? " works" : " work") + " as usual. " + reach.remedy;
    notice.line = "kelvaro: not available here: " + joined(lost, " and ") + ". " + reach.reason +
                  " " + reach.remedy;
    return notice;
}

// The three cases are, in order: DISPLAY names a server that cannot be reached; only
// WAYLAND_DISPLAY is set; neither is set. Each ends with the same advice.
std::string noDisplayMessage(const char* display, const char* waylandDisplay) {
    const std::string howTo = "; run Kelvaro in an X11 session, or under Xvfb (xvfb-run kelvaro)";
    if (const char* name = nonEmpty(display))
        return "kelvaro: no X display: the X server at DISPLAY=" + std::string(name) +
               " cannot be reached" + howTo;
    if (nonEmpty(waylandDisplay))
        return "kelvaro: no X display: DISPLAY is not set, and Kelvaro works only on X11, not on "
               "Wayland itself" +
               howTo;
    return "kelvaro: no X display: DISPLAY is not set" + howTo;
}

std::string methodsText(const std::optional<SessionFacts>& session) {
    std::string text =
        "Display tint methods:\n"
        "  randr          RandR gamma ramps of the X server's main output\n"
        "  wayland-gamma  the Wayland compositor's gamma control of its first output,\n"
        "                 under Xwayland on wlroots compositors (sway, Hyprland, river,\n"
        "                 labwc, Wayfire)\n"
        "Pointer hiding methods:\n"
        "  xfixes         XFixes on the X server: over Kelvaro's and other X11 windows\n"
        "  sway           sway's \"seat * hide_cursor\", under Xwayland on sway: over every\n"
        "                 window, besides xfixes\n";
    // Without facts only the fixed list of methods is printed.
    if (!session)
        return text;
    const SessionMethods methods = chooseMethods(*session);
    const SessionReach reach = judgeSession(*session);
    text += "In this session:\n";
    text += std::string("  display tint    ") + methodName(methods.display) +
            (reach.displayTint ? "" : " (cannot work here)") + "\n";
    text += std::string("  pointer hiding  ") + methodName(methods.pointer) +
            (reach.pointerHiding ? "" : " (X11 windows only here)") + "\n";
    return text;
}

std::optional<SessionFacts> readSessionFacts() {
    std::unique_ptr<::Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(nullptr),
                                                                    XCloseDisplay);
    ::Display* display = connection.get();
    if (!display)
        return std::nullopt;
    SessionFacts facts;
    if (const char* type = nonEmpty(std::getenv("XDG_SESSION_TYPE")))
        facts.sessionType = type;
    facts.waylandDisplay = nonEmpty(std::getenv("WAYLAND_DISPLAY")) != nullptr;

    // A request that fails must not end the process, as Xlib's own handler
    // would; no other connection exists yet.
    const auto previous = XSetErrorHandler(ignoreErrors);
    int opcode = 0;
    int event = 0;
    int error = 0;
    // True only when the server reports the XWAYLAND extension; the opcode and event values are
    // not used.
    facts.xwaylandExtension = XQueryExtension(display, "XWAYLAND", &opcode, &event, &error);
    int major = 0;
    int minor = 0;
    // The && chain stops early: the version is asked only when the extension exists, and 1.0 or
    // 1.1 gives false because CRTC gamma needs 1.2.
    facts.randr = XRRQueryExtension(display, &event, &error) &&
                  XRRQueryVersion(display, &major, &minor) &&
                  (major > 1 || (major == 1 && minor >= 2));
    if (facts.randr) {
        const Window root = DefaultRootWindow(display);
        std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
            XRRGetScreenResourcesCurrent(display, root), XRRFreeScreenResources);
        RRCrtc primaryCrtc = None;
        RRCrtc firstCrtc = None;
        const RROutput primary = XRRGetOutputPrimary(display, root);
        // resources may be null, in which case the loop runs zero times and gammaSize stays -1.
        for (int i = 0; resources && i < resources->noutput; ++i) {
            std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> info(
                XRRGetOutputInfo(display, resources.get(), resources->outputs[i]),
                XRRFreeOutputInfo);
            if (!info)
                continue;
            // The output name is not null-terminated, so nameLen bounds it. "XWAYLAND0" and later
            // names match.
            if (std::string_view(info->name, static_cast<std::size_t>(info->nameLen))
                    .starts_with("XWAYLAND"))
                facts.xwaylandOutputs = true;
            // Disconnected outputs and those without a CRTC are still checked for the name above,
            // but cannot be tinted.
            if (info->connection != RR_Connected || info->crtc == None)
                continue;
            // The first connected CRTC is the fallback when the primary output has none or no
            // primary is set.
            if (firstCrtc == None)
                firstCrtc = info->crtc;
            if (resources->outputs[i] == primary)
                primaryCrtc = info->crtc;
        }
        // The same main display the tint goes to.
        const RRCrtc crtc = primaryCrtc != None ? primaryCrtc : firstCrtc;
        if (crtc != None)
            facts.gammaSize = XRRGetCrtcGammaSize(display, crtc);
    }
    // XSync makes every pending request's error arrive while ignoreErrors is still installed;
    // restoring the handler first could let a late error end the process.
    XSync(display, False);
    XSetErrorHandler(previous);
    // The X connection is closed before the compositor is probed, so only one connection is open
    // at a time.
    connection.reset();

    if (facts.xwayland()) {
        // Without WAYLAND_DISPLAY the compositor is not guessed at. A probe
        // keeps quiet: the start-up notice says what a missing method costs.
        if (facts.waylandDisplay)
            facts.waylandGamma = WaylandGammaDisplay({}, [](const std::string&) {}).available();
        // Sway's IPC is tried even without WAYLAND_DISPLAY, since it is reached through SWAYSOCK.
        facts.swayIpc = SwayIpc().connected();
    }
    return facts;
}

} // namespace kelvaro::desktop
