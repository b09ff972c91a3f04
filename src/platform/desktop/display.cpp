// The display transfer formula on X11 (RandR CRTC gamma).
// Implements: X11Display. Does not implement: displays other than the main one,
// colour management, hardware LUTs beyond what RandR exposes.

#include "platform/desktop/display.h"

#include "color/gamma_ramp.h"
#include "guardian/runtime_paths.h"
#include "guardian/saved_ramps.h"
#include "platform/desktop/guardian_link.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>

namespace kelvaro::desktop {

namespace {

// Each deleter hands an XRandR result back to its own Xrandr free function, so every early return
// below releases what was fetched; Gamma serves both for ramps read from a CRTC and for ramps
// allocated to be set.
struct ResourcesDeleter {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputDeleter {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct GammaDeleter {
    void operator()(XRRCrtcGamma* g) const { XRRFreeGamma(g); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesDeleter>;
using OutputInfo = std::unique_ptr<XRROutputInfo, OutputDeleter>;
using Gamma = std::unique_ptr<XRRCrtcGamma, GammaDeleter>;

} // namespace

// Without an X connection, or without RandR 1.2, available_ stays false, and every public method
// then returns early, with 0, None or kDisplayFailure.
X11Display::X11Display(GuardianLink* guardian, ErrorSink errors)
    : guardian_(guardian), errors_(std::move(errors)) {
    ::Display* dpy = x_.display();
    // The message names the DISPLAY variable as found, or an empty name when it is unset.
    if (!dpy) {
        const char* name = std::getenv("DISPLAY");
        sayError(errors_, std::string("kelvaro: cannot open the X display \"") +
                              (name ? name : "") + "\"; the display will not be tinted");
        return;
    }
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Per-CRTC gamma needs RandR 1.2 or later: 1.5 passes, while 1.1 or any 0.x returns here.
    if (!XRRQueryExtension(dpy, &randrEventBase_, &errorBase) ||
        !XRRQueryVersion(dpy, &major, &minor) || major < 1 || (major == 1 && minor < 2)) {
        // Nothing said here: the start-up notice tells the user what this costs.
        return;
    }
    available_ = true;

    const Window root = DefaultRootWindow(dpy);
    // Selecting these three masks on the root window is what brings screen, CRTC and output
    // notices to handleEvent.
    XRRSelectInput(dpy, root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    x_.setEventHandler([this](XEvent& event) { handleEvent(event); });

    std::string error;
    // Without a runtime folder savedFile_ stays empty; takeOverLastRun and keepOnDisk then do
    // nothing, and tinting still works.
    if (const auto folder = guardian::runtimeFolder(&error))
        savedFile_ =
            guardian::savedRampsFile(*folder, guardian::displayKey(std::getenv("DISPLAY")));
    else
        sayError(errors_, "kelvaro: " + error +
                              "; the display's own colour cannot be kept for after a crash");
    // Must come before the saveOnce loop: ramps taken from the file land in saved_ first, so
    // saveOnce skips those CRTCs and does not take the tinted ramps now on screen as their own.
    takeOverLastRun();
    if (Resources resources{XRRGetScreenResourcesCurrent(dpy, root)}) {
        for (int i = 0; i < resources->ncrtc; ++i)
            saveOnce(resources->crtcs[i]);
    }
    // Sends the event selection and the gamma reads to the server now, not with the next request.
    XFlush(dpy);
}

void X11Display::takeOverLastRun() {
    if (savedFile_.empty())
        return;
    // Reads at most 16 MiB; when nothing is read, no earlier run is taken over.
    const auto text = guardian::readSmallFile(savedFile_, 16 * 1024 * 1024);
    if (!text)
        return;
    const auto crtcs = guardian::parseSavedRamps(*text);
    if (!crtcs) {
        sayError(errors_, "kelvaro: " + savedFile_.string() +
                              " does not hold colour ramps; the display's ramps as they are now "
                              "count as its own");
        return;
    }
    ::Display* dpy = x_.display();
    for (const auto& crtc : *crtcs) {
        // An entry whose length no longer matches the CRTC's gamma size is dropped; for example,
        // 256 saved entries against a CRTC now at 1024 are ignored, and that CRTC's current ramps
        // are read later by saveOnce.
        if (XRRGetCrtcGammaSize(dpy, crtc.crtc) != static_cast<int>(crtc.red.size()))
            continue;
        saved_[crtc.crtc] = {crtc.red, crtc.green, crtc.blue};
        // Marks the CRTCs the file already holds, so keepOnDisk does not write for them again and
        // restoreColorSyncSettings knows to remove the file.
        onDisk_.insert(crtc.crtc);
    }
    if (onDisk_.empty())
        return;
    sayError(errors_, "kelvaro: the last run did not put the display's colour back; the ramps it "
                      "saved count as the display's own");
    // The guardian learns the file's path, so it can put the ramps back should this run die as
    // well.
    if (guardian_)
        guardian_->rampsSaved(savedFile_);
}

// Returns when there is no file, when the file already holds this CRTC, or when saveOnce could not
// read its ramps. Otherwise the file is written whole: every CRTC already on disk plus this one,
// so earlier entries survive; with onDisk_ {63} and crtc 64 the file then holds 63 and 64.
void X11Display::keepOnDisk(unsigned long crtc) {
    if (savedFile_.empty() || onDisk_.count(crtc) || !saved_.count(crtc))
        return;
    std::vector<guardian::SavedCrtc> crtcs;
    for (const unsigned long kept : onDisk_)
        if (const auto found = saved_.find(kept); found != saved_.end())
            crtcs.push_back({kept, found->second.red, found->second.green, found->second.blue});
    const GammaRamps& own = saved_.at(crtc);
    crtcs.push_back({crtc, own.red, own.green, own.blue});
    std::string error;
    // On failure crtc stays out of onDisk_, so the next change to it tries the write again; the
    // tint is still applied by the caller.
    if (!guardian::writeFileAtomically(savedFile_, guardian::formatSavedRamps(crtcs), &error)) {
        sayError(errors_,
                 "kelvaro: " + error + "; if Kelvaro is killed, the display keeps its tint");
        return;
    }
    onDisk_.insert(crtc);
    if (guardian_)
        guardian_->rampsSaved(savedFile_);
}

// Resources are fetched on every call so that reconfiguration is seen. The primary output wins
// only while it is connected and driven by a CRTC; otherwise the first such output in the server's
// list is used, and 0 means none.
DisplayID X11Display::mainDisplayID() const {
    if (!available_)
        return 0;
    ::Display* dpy = x_.display();
    const Window root = DefaultRootWindow(dpy);
    Resources resources{XRRGetScreenResourcesCurrent(dpy, root)};
    if (!resources)
        return 0;
    auto usable = [&](RROutput output) {
        OutputInfo info{XRRGetOutputInfo(dpy, resources.get(), output)};
        return info && info->connection == RR_Connected && info->crtc != None;
    };
    const RROutput primary = XRRGetOutputPrimary(dpy, root);
    if (primary != None && usable(primary))
        return static_cast<DisplayID>(primary);
    for (int i = 0; i < resources->noutput; ++i) {
        if (usable(resources->outputs[i]))
            return static_cast<DisplayID>(resources->outputs[i]);
    }
    return 0;
}

// Returns None for output 0, for an output missing from the current list, or for a disconnected
// one; a connected output with no CRTC yields its crtc field, which is None.
unsigned long X11Display::crtcOf(DisplayID output) const {
    ::Display* dpy = x_.display();
    Resources resources{XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy))};
    if (!resources || output == 0)
        return None;
    for (int i = 0; i < resources->noutput; ++i) {
        if (resources->outputs[i] != output)
            continue;
        OutputInfo info{XRRGetOutputInfo(dpy, resources.get(), output)};
        return info && info->connection == RR_Connected ? info->crtc : None;
    }
    return None;
}

// Only the first read of a CRTC is kept, so later calls never replace the own ramps with tinted
// ones. When the sizes disagree nothing is kept, and keepOnDisk and restoreColorSyncSettings then
// leave that CRTC alone.
void X11Display::saveOnce(unsigned long crtc) {
    if (crtc == None || saved_.count(crtc))
        return;
    ::Display* dpy = x_.display();
    const int size = XRRGetCrtcGammaSize(dpy, crtc);
    if (size <= 0)
        return;
    Gamma gamma{XRRGetCrtcGamma(dpy, crtc)};
    if (!gamma || gamma->size != size)
        return;
    // Copied into vectors because gamma is freed at the end of this scope.
    saved_[crtc] = {{gamma->red, gamma->red + size},
                    {gamma->green, gamma->green + size},
                    {gamma->blue, gamma->blue + size}};
}

int X11Display::setDisplayTransferByFormula(DisplayID display, float redMin, float redMax,
                                            float redGamma, float greenMin, float greenMax,
                                            float greenGamma, float blueMin, float blueMax,
                                            float blueGamma) {
    if (!available_)
        return kDisplayFailure;
    ::Display* dpy = x_.display();
    // The output's CRTC can change with any reconfiguration, so it is found afresh.
    const RRCrtc crtc = crtcOf(display);
    if (crtc == None)
        return kDisplayIllegalArgument;
    const int size = XRRGetCrtcGammaSize(dpy, crtc);
    // Each ramp has the CRTC's own length; an empty result from formulaRamp for any channel
    // becomes kDisplayIllegalArgument before anything is read or written.
    const auto red = formulaRamp(size, redMin, redMax, redGamma);
    const auto green = formulaRamp(size, greenMin, greenMax, greenGamma);
    const auto blue = formulaRamp(size, blueMin, blueMax, blueGamma);
    if (!red || !green || !blue)
        return kDisplayIllegalArgument;
    // The own ramps are read and written to disk before the new ramp replaces them; in the other
    // order, the tinted ramps would be kept as the display's own.
    saveOnce(crtc);
    keepOnDisk(crtc);

    Gamma gamma{XRRAllocGamma(size)};
    if (!gamma)
        return kDisplayFailure;
    std::copy(red->begin(), red->end(), gamma->red);
    std::copy(green->begin(), green->end(), gamma->green);
    std::copy(blue->begin(), blue->end(), gamma->blue);
    // checked yields the X error code raised by the set, 0 when there was none.
    const int error = x_.checked([&] { XRRSetCrtcGamma(dpy, crtc, gamma.get()); });
    x_.dispatchQueuedLater();
    return error == 0 ? kDisplaySuccess : kDisplayFailure;
}

void X11Display::restoreColorSyncSettings() {
    if (!available_)
        return;
    ::Display* dpy = x_.display();
    // Every CRTC in saved_ is tried, and errors are ignored. saved_ itself is kept, so later tints
    // and restores still have the own ramps.
    for (const auto& [crtc, ramps] : saved_) {
        // A CRTC that went away or changed its ramp size since is left alone: the
        // saved ramps are not its own any more.
        const int error = x_.checked([&] {
            if (XRRGetCrtcGammaSize(dpy, crtc) != static_cast<int>(ramps.red.size()))
                return;
            Gamma gamma{XRRAllocGamma(static_cast<int>(ramps.red.size()))};
            if (!gamma)
                return;
            std::copy(ramps.red.begin(), ramps.red.end(), gamma->red);
            std::copy(ramps.green.begin(), ramps.green.end(), gamma->green);
            std::copy(ramps.blue.begin(), ramps.blue.end(), gamma->blue);
            XRRSetCrtcGamma(dpy, crtc, gamma.get());
        });
        (void)error;
    }
    x_.dispatchQueuedLater();
    // What is on screen is the display's own again; nothing is left to put back.
    if (!onDisk_.empty()) {
        std::error_code ec;
        std::filesystem::remove(savedFile_, ec);
        onDisk_.clear();
    }
}

void X11Display::registerReconfigurationCallback(DisplayReconfigurationCallback callback) {
    // Callbacks are only appended, never removed.
    callbacks_.push_back(std::move(callback));
}

void X11Display::handleEvent(XEvent& event) {
    if (!available_)
        return;
    // XRRUpdateConfiguration keeps Xlib's view of the screen current. A screen change reports the
    // main display as a shape change, a CRTC change reports it as a mode set, and an output change
    // reports that output as added or removed by its connection state; other events are ignored.
    if (event.type == randrEventBase_ + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&event);
        notify(mainDisplayID(), kDisplayDesktopShapeChangedFlag);
    } else if (event.type == randrEventBase_ + RRNotify) {
        XRRUpdateConfiguration(&event);
        // RRNotify events begin with the XRRNotifyEvent layout, whose subtype picks the concrete
        // event.
        const auto& notice = reinterpret_cast<const XRRNotifyEvent&>(event);
        if (notice.subtype == RRNotify_CrtcChange) {
            notify(mainDisplayID(), kDisplaySetModeFlag);
        } else if (notice.subtype == RRNotify_OutputChange) {
            const auto& change = reinterpret_cast<const XRROutputChangeNotifyEvent&>(event);
            notify(static_cast<DisplayID>(change.output),
                   change.connection == RR_Connected ? kDisplayAddFlag : kDisplayRemoveFlag);
        }
    }
}

void X11Display::notify(DisplayID display, std::uint32_t flags) {
    // Iterating a copy keeps a callback that registers another from invalidating the loop.
    const auto callbacks = callbacks_;
    for (const auto& callback : callbacks)
        callback(display, flags);
}

} // namespace kelvaro::desktop
