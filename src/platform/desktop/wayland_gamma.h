#pragma once

// The display transfer formula on a wlroots Wayland compositor.
// Implements: Display through the compositor's gamma-control protocol, on its own
// connection to $WAYLAND_DISPLAY (Kelvaro's windows stay X11 clients of
// Xwayland). The main display is the first wl_output the compositor announces:
// Xwayland does not tell which X output is which Wayland one, and a compositor
// announces its outputs in the order it set them up, so the first is the one a
// one-display machine has and the built-in panel of a laptop. The formula becomes
// that output's ramps at the size the compositor gives, computed by the same
// formulaRamp as on X11. Outputs coming and going are the reconfiguration
// notices. Restoring destroys the gamma control: the compositor then puts the
// output's original ramps back, and it does the same when this connection ends
// for any reason (quit, kill, crash), so nothing is saved to disk and the
// guardian has no part here.
// Events are read from the Qt event loop (a socket notifier) so that a control
// taken away by another program, or an output unplugged, is seen when it
// happens; the only waits are the bounded round trips at start and when a new
// control's ramp size must be learned.
// Does not implement: outputs other than the main one, reading the original
// ramps back (the protocol has no such request), compositors without the
// wlroots gamma-control protocol.

#include "platform/display.h"
#include "platform/error_sink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_output;
struct zwlr_gamma_control_manager_v1;
struct zwlr_gamma_control_v1;
class QSocketNotifier;

namespace kelvaro::desktop {

class WaylandGammaDisplay : public Display {
public:
    // Connects to the named compositor socket, or to $WAYLAND_DISPLAY when
    // socket is empty. Says on errors, once, why the method is unavailable, and
    // later that the control or the connection was lost; a probe of the
    // session hands in a sink that keeps quiet.
    explicit WaylandGammaDisplay(const std::string& socket = {}, ErrorSink errors = writeErrorLine);
    ~WaylandGammaDisplay() override;
    WaylandGammaDisplay(const WaylandGammaDisplay&) = delete;
    WaylandGammaDisplay& operator=(const WaylandGammaDisplay&) = delete;

    DisplayID mainDisplayID() const override;
    int setDisplayTransferByFormula(DisplayID display, float redMin, float redMax, float redGamma,
                                    float greenMin, float greenMax, float greenGamma, float blueMin,
                                    float blueMax, float blueGamma) override;
    void restoreColorSyncSettings() override;
    void registerReconfigurationCallback(DisplayReconfigurationCallback callback) override;

    // True when the compositor offers gamma control of the main output with
    // ramps of a usable size.
    bool available() const { return available_; }
    // Entries per ramp on the main output; 0 when unknown.
    int gammaSize() const { return gammaSize_; }
    // Handles what the compositor has sent so far, without waiting.
    void dispatch();

    // Protocol listeners; not for callers.
    struct Output {
        std::uint32_t name = 0;
        wl_output* proxy = nullptr;
    };
    void globalAdded(std::uint32_t name, const char* interface, std::uint32_t version);
    void globalRemoved(std::uint32_t name);
    void controlSize(zwlr_gamma_control_v1* control, std::uint32_t size);
    void controlFailed(zwlr_gamma_control_v1* control);

private:
    // Waits at most timeoutMs for the compositor to answer everything sent so far.
    bool roundtrip(int timeoutMs);
    bool flush();
    // A control of the main output whose ramp size is known, made when needed.
    bool ensureControl();
    void dropControl();
    void connectionLost();
    void notify(DisplayID display, std::uint32_t flags);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_gamma_control_manager_v1* manager_ = nullptr;
    std::vector<Output> outputs_;
    zwlr_gamma_control_v1* control_ = nullptr;
    bool controlFailed_ = false;
    bool sizeKnown_ = false;
    int gammaSize_ = 0;
    bool available_ = false;
    ErrorSink errors_;
    bool failureSaid_ = false;
    bool started_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<DisplayReconfigurationCallback> callbacks_;
};

} // namespace kelvaro::desktop
