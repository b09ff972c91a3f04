#pragma once

// The display transfer formula on X11.
// Implements: Display with XRandR: the main display is the primary output, or the
// first connected output with a CRTC, looked up again on every call; the formula
// becomes that CRTC's gamma ramp at its own size; the ramps found at start (and
// those of a CRTC first touched later, just before it is touched) are what
// restoreColorSyncSettings puts back; screen, CRTC and output change events are
// the reconfiguration notices, one call per event, on the main thread.
// Before a CRTC's ramp is first changed, the own ramps of every CRTC changed so
// far are written to a file in the runtime folder (and the guardian told), so
// that they come back even when Kelvaro is killed; putting them back removes
// the file. A start that finds that file (a run that did not end cleanly, and
// whose guardian could not put things back either) takes the ramps in it, not
// the tinted ones on screen, as the display's own.
// Does not implement: other displays than the main one, colour profiles, Wayland.

#include "color/gamma_ramp.h"
#include "platform/desktop/x_client.h"
#include "platform/display.h"
#include "platform/error_sink.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace kelvaro::desktop {

class GuardianLink;

class X11Display : public Display {
public:
    // The guardian, when there is one, learns where the own ramps are saved;
    // what goes wrong is said on errors.
    explicit X11Display(GuardianLink* guardian = nullptr, ErrorSink errors = writeErrorLine);

    DisplayID mainDisplayID() const override;
    int setDisplayTransferByFormula(DisplayID display, float redMin, float redMax, float redGamma,
                                    float greenMin, float greenMax, float greenGamma, float blueMin,
                                    float blueMax, float blueGamma) override;
    void restoreColorSyncSettings() override;
    void registerReconfigurationCallback(DisplayReconfigurationCallback callback) override;

    // False when there is no X server (said once on errors) or no RandR gamma on
    // it (the start-up notice says so).
    bool available() const { return available_; }

private:
    unsigned long crtcOf(DisplayID output) const;
    void saveOnce(unsigned long crtc);
    void takeOverLastRun();
    // Writes the own ramps of every changed CRTC before crtc changes too.
    void keepOnDisk(unsigned long crtc);
    void handleEvent(union _XEvent& event);
    void notify(DisplayID display, std::uint32_t flags);

    XClient x_;
    bool available_ = false;
    int randrEventBase_ = 0;
    std::map<unsigned long, GammaRamps> saved_;
    GuardianLink* guardian_;
    ErrorSink errors_;
    std::filesystem::path savedFile_;
    // The CRTCs whose own ramps the file holds.
    std::set<unsigned long> onDisk_;
    std::vector<DisplayReconfigurationCallback> callbacks_;
};

} // namespace kelvaro::desktop
