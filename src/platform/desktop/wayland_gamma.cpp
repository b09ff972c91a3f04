// The display transfer formula through the wlroots gamma-control protocol.
// Implements: WaylandGammaDisplay. Does not implement: outputs other than the
// first, other compositors' colour interfaces, saving ramps to disk (the
// compositor puts them back when the control or the connection goes).

#include "platform/desktop/wayland_gamma.h"

#include "color/gamma_ramp.h"
#include "platform/desktop/display.h"
#include "wlr_gamma_control_unstable_v1_client.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kelvaro::desktop {

namespace {

// How long a round trip to the compositor may hold up the main thread. A
// compositor that does not answer in this time is not going to show a tint either.
constexpr int kRoundtripMs = 1000;

// An explicit socket name wins, then $WAYLAND_DISPLAY, then an empty name, which the constructor
// turns into nullptr so libwayland picks its own default. The pointer may point into socket, so it
// is used only while that string lives.
const char* socketName(const std::string& socket) {
    if (!socket.empty())
        return socket.c_str();
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name ? name : "";
}

// libwayland calls these plain functions with the pointer given to the add_listener calls, so each
// one forwards to the member of that WaylandGammaDisplay.
void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    static_cast<WaylandGammaDisplay*>(data)->globalAdded(name, interface, version);
}

void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    static_cast<WaylandGammaDisplay*>(data)->globalRemoved(name);
}

// The order follows wl_registry_listener: a global announced, then a global removed.
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

void onGammaSize(void* data, zwlr_gamma_control_v1* control, std::uint32_t size) {
    static_cast<WaylandGammaDisplay*>(data)->controlSize(control, size);
}

void onFailed(void* data, zwlr_gamma_control_v1* control) {
    static_cast<WaylandGammaDisplay*>(data)->controlFailed(control);
}

const zwlr_gamma_control_v1_listener kControlListener = {onGammaSize, onFailed};

// data is the bool on roundtrip's stack. The callback destroys itself here, so roundtrip destroys
// it only while done is still false.
void onSyncDone(void* data, wl_callback* callback, std::uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

const wl_callback_listener kSyncListener = {onSyncDone};

// The three ramps one after the other, in a sealed-size memory file the
// compositor may map or read from the start.
int rampFile(const std::vector<std::uint16_t>& red, const std::vector<std::uint16_t>& green,
             const std::vector<std::uint16_t>& blue) {
    // An anonymous in-memory file; MFD_CLOEXEC keeps it out of any child process.
    const int fd = memfd_create("kelvaro-gamma", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // Red, then green, then blue. All three come from formulaRamp at gammaSize_, so for a size of
    // 256 the file holds 768 values, or 1536 bytes.
    std::vector<std::uint16_t> table;
    table.reserve(red.size() * 3);
    table.insert(table.end(), red.begin(), red.end());
    table.insert(table.end(), green.begin(), green.end());
    table.insert(table.end(), blue.begin(), blue.end());
    const auto* bytes = reinterpret_cast<const char*>(table.data());
    std::size_t left = table.size() * sizeof(std::uint16_t);
    // write may take fewer bytes than asked, so it loops until none are left; an interruption is
    // retried, and any other failure closes the file and returns -1 with errno left for the
    // caller's message.
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            close(fd);
            return -1;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    // The compositor receives the same open file, offset and all; one that
    // reads rather than maps must start at the red ramp.
    lseek(fd, 0, SEEK_SET);
    // The caller owns the descriptor and must close it.
    return fd;
}

} // namespace

// Errors are only said, never thrown; an object that could not connect or get a control stays
// usable with available_ false.
WaylandGammaDisplay::WaylandGammaDisplay(const std::string& socket, ErrorSink errors)
    : errors_(std::move(errors)) {
    const std::string name = socketName(socket);
    display_ = wl_display_connect(name.empty() ? nullptr : name.c_str());
    if (!display_) {
        sayError(errors_, "kelvaro: cannot connect to the Wayland compositor \"" + name +
                              "\"; the display will not be tinted through it");
        return;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The round trip makes the compositor announce its globals now, so globalAdded has filled
    // manager_ and outputs_ before they are checked below.
    roundtrip(kRoundtripMs);
    if (!manager_) {
        sayError(errors_, "kelvaro: the Wayland compositor offers no gamma control; the display "
                          "will not be tinted");
    } else if (outputs_.empty()) {
        sayError(errors_,
                 "kelvaro: the Wayland compositor has no output; the display will not be tinted");
    } else if (!ensureControl()) {
        sayError(errors_, "kelvaro: the Wayland compositor gives no gamma control of its first "
                          "output (ramp size " +
                              std::to_string(gammaSize_) +
                              ", or held by another program); the display will not be tinted");
    } else {
        available_ = true;
    }
    // Without a Qt application there is no notifier, and events are read only when a call below
    // runs dispatch.
    if (QCoreApplication::instance()) {
        notifier_ =
            std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
        // Events that arrive between calls, such as an output added or a control taken away, are
        // handled as they come.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatch(); });
    }
    // Set last, so outputs announced during the first round trip are not reported to callbacks;
    // only later ones are.
    started_ = true;
}

// The notifier goes first so that no dispatch runs during teardown. The control is destroyed
// before the manager, outputs and registry, and the flush sends those requests before the
// connection closes.
WaylandGammaDisplay::~WaylandGammaDisplay() {
    notifier_.reset();
    if (!display_)
        return;
    dropControl();
    if (manager_)
        zwlr_gamma_control_manager_v1_destroy(manager_);
    for (const Output& output : outputs_)
        wl_output_destroy(output.proxy);
    if (registry_)
        wl_registry_destroy(registry_);
    flush();
    wl_display_disconnect(display_);
}

void WaylandGammaDisplay::globalAdded(std::uint32_t name, const char* interface,
                                      std::uint32_t version) {
    // Only the first gamma manager announced is bound, at version 1.
    if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0 && !manager_) {
        manager_ = static_cast<zwlr_gamma_control_manager_v1*>(
            wl_registry_bind(registry_, name, &zwlr_gamma_control_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        (void)version;
        auto* proxy =
            static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, 1));
        // The registry name is kept so that globalRemoved can find the output; it also serves as
        // the output's DisplayID.
        outputs_.push_back({name, proxy});
        if (started_)
            notify(static_cast<DisplayID>(name), kDisplayAddFlag);
    }
}

void WaylandGammaDisplay::globalRemoved(std::uint32_t name) {
    const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                    [&](const Output& output) { return output.name == name; });
    // A removed global that is not a bound output, such as the manager, is ignored.
    if (found == outputs_.end())
        return;
    // The control belongs to the main output; a new main output needs its own.
    if (found == outputs_.begin())
        dropControl();
    wl_output_destroy(found->proxy);
    outputs_.erase(found);
    // Callbacks run after the erase, so mainDisplayID already gives the new main output when they
    // ask.
    notify(static_cast<DisplayID>(name), kDisplayRemoveFlag);
}

void WaylandGammaDisplay::controlSize(zwlr_gamma_control_v1* control, std::uint32_t size) {
    // Events from a control already dropped are ignored; only the current control counts.
    if (control != control_)
        return;
    // Capped at 1 << 20 entries, so an absurd size cannot make ramps of gigabytes.
    gammaSize_ = static_cast<int>(std::min<std::uint32_t>(size, 1u << 20));
    sizeKnown_ = true;
}

void WaylandGammaDisplay::controlFailed(zwlr_gamma_control_v1* control) {
    if (control != control_)
        return;
    controlFailed_ = true;
    // Said once, and only when tinting had worked; ensureControl then sees controlFailed_ and asks
    // for a new control.
    if (available_ && !failureSaid_) {
        failureSaid_ = true;
        sayError(errors_, "kelvaro: the Wayland compositor took the main display's gamma control "
                          "away (another program may hold it); the display is not tinted");
    }
}

// The first bound output is the main display; with no output the answer is 0, which
// setDisplayTransferByFormula refuses.
DisplayID WaylandGammaDisplay::mainDisplayID() const {
    return outputs_.empty() ? 0 : static_cast<DisplayID>(outputs_.front().name);
}

// True only with a live control whose ramp size is known. A control the compositor failed is
// swapped for a new one, and the round trip waits for its gamma_size or failed event.
bool WaylandGammaDisplay::ensureControl() {
    if (!display_ || !manager_ || outputs_.empty())
        return false;
    if (control_ && controlFailed_)
        dropControl();
    if (!control_) {
        control_ =
            zwlr_gamma_control_manager_v1_get_gamma_control(manager_, outputs_.front().proxy);
        zwlr_gamma_control_v1_add_listener(control_, &kControlListener, this);
        controlFailed_ = false;
        sizeKnown_ = false;
        // Ramps of the wrong size are a protocol error that ends the connection,
        // so nothing is sent before the size is known.
        roundtrip(kRoundtripMs);
    }
    // A round trip that timed out leaves sizeKnown_ false; the control is dropped so the next call
    // asks anew.
    if (controlFailed_ || !sizeKnown_ || gammaSize_ <= 0) {
        dropControl();
        return false;
    }
    return true;
}

// Clearing the flags keeps a new control from inheriting the old one's size or failure.
void WaylandGammaDisplay::dropControl() {
    if (control_)
        zwlr_gamma_control_v1_destroy(control_);
    control_ = nullptr;
    controlFailed_ = false;
    sizeKnown_ = false;
}

int WaylandGammaDisplay::setDisplayTransferByFormula(DisplayID display, float redMin, float redMax,
                                                     float redGamma, float greenMin, float greenMax,
                                                     float greenGamma, float blueMin, float blueMax,
                                                     float blueGamma) {
    if (!available_)
        return kDisplayFailure;
    // Pending events are read first, so an output removed or a control failed is known before the
    // checks below.
    dispatch();
    if (display == 0 || display != mainDisplayID())
        return kDisplayIllegalArgument;
    // A bad formula is refused before any control is asked for.
    if (!formulaRamp(1, redMin, redMax, redGamma) ||
        !formulaRamp(1, greenMin, greenMax, greenGamma) ||
        !formulaRamp(1, blueMin, blueMax, blueGamma))
        return kDisplayIllegalArgument;
    if (!ensureControl())
        return kDisplayFailure;
    // The ramps are built at the compositor's size, which ensureControl has just made known and
    // positive.
    const auto red = formulaRamp(gammaSize_, redMin, redMax, redGamma);
    const auto green = formulaRamp(gammaSize_, greenMin, greenMax, greenGamma);
    const auto blue = formulaRamp(gammaSize_, blueMin, blueMax, blueGamma);
    const int fd = rampFile(*red, *green, *blue);
    if (fd < 0) {
        sayError(errors_, std::string("kelvaro: cannot make the file for the gamma ramps: ") +
                              std::strerror(errno));
        return kDisplayFailure;
    }
    // libwayland sends a duplicate of the descriptor; this one is ours to close.
    zwlr_gamma_control_v1_set_gamma(control_, fd);
    close(fd);
    // The request is only queued by set_gamma; success is reported after the flush hands it to the
    // compositor.
    return flush() ? kDisplaySuccess : kDisplayFailure;
}

// Dropping the control hands the ramps back to the compositor, and the flush sends that at once; a
// later setDisplayTransferByFormula gets a fresh control through ensureControl.
void WaylandGammaDisplay::restoreColorSyncSettings() {
    if (!display_)
        return;
    dispatch();
    dropControl();
    flush();
}

void WaylandGammaDisplay::registerReconfigurationCallback(DisplayReconfigurationCallback callback) {
    callbacks_.push_back(std::move(callback));
}

// Loops over a copy, so a callback that registers another callback cannot invalidate the
// iteration.
void WaylandGammaDisplay::notify(DisplayID display, std::uint32_t flags) {
    const auto callbacks = callbacks_;
    for (const auto& callback : callbacks)
        callback(display, flags);
}

// Reads without blocking. prepare_read fails while queued events remain, so those are dispatched
// first. A poll with timeout 0 checks for new data, and cancel_read releases the read when there
// is none. The final flush sends the requests that the handlers may have queued.
void WaylandGammaDisplay::dispatch() {
    if (!display_)
        return;
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            connectionLost();
            return;
        }
    }
    pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) {
        if (wl_display_read_events(display_) < 0) {
            connectionLost();
            return;
        }
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0)
        connectionLost();
    else
        flush();
}

// wl_display_flush fails with EAGAIN while the socket buffer is full; it is retried as the socket
// becomes writable, for up to one second. Any other error means the connection is gone.
bool WaylandGammaDisplay::flush() {
    if (!display_)
        return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoundtripMs);
    while (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN) {
            connectionLost();
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd writable{wl_display_get_fd(display_), POLLOUT, 0};
        // The poll result is not needed: the next flush either succeeds or leads back to the
        // deadline check.
        poll(&writable, 1, static_cast<int>(left));
    }
    return true;
}

// Sends wl_display.sync and reads events until its done arrives, by which point every event the
// compositor sent before it has been dispatched; it gives up after timeoutMs.
bool WaylandGammaDisplay::roundtrip(int timeoutMs) {
    if (!display_)
        return false;
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done) {
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) {
                if (!done)
                    wl_callback_destroy(callback);
                connectionLost();
                return false;
            }
        }
        // done may have been set by the dispatch above, and the read that prepare_read took must
        // then be cancelled before leaving.
        if (done) {
            wl_display_cancel_read(display_);
            break;
        }
        // The sync request must reach the compositor before waiting for its answer.
        flush();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
            wl_display_cancel_read(display_);
            // The answer may still come; it then lands on a proxy already gone.
            wl_callback_destroy(callback);
            return false;
        }
        if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
            if (!done)
                wl_callback_destroy(callback);
            connectionLost();
            return false;
        }
    }
    return true;
}

// The loss is said only while tinting worked, and available_ stays false after it, so later calls
// return kDisplayFailure. The notifier is disabled so that Qt stops reporting the dead socket as
// readable.
void WaylandGammaDisplay::connectionLost() {
    if (available_)
        sayError(errors_, "kelvaro: the connection to the Wayland compositor was lost; the display "
                          "is not tinted");
    available_ = false;
    if (notifier_)
        notifier_->setEnabled(false);
}

} // namespace kelvaro::desktop
