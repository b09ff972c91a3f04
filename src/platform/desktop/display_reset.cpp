// The way out of a tinted screen (see display_reset.h).
// Implements: resetDisplayColour. Does not implement: anything with Qt.

#include "platform/desktop/display_reset.h"

#include "color/gamma_ramp.h"
#include "guardian/runtime_paths.h"
#include "guardian/saved_ramps.h"
#include "platform/desktop/instance_lock.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

namespace kelvaro::desktop {

namespace {

// Set by recordError while the ramps are being reset; only the first error code is kept, and later
// ones are ignored.
int firstError = 0;

int recordError(::Display*, XErrorEvent* event) {
    if (firstError == 0)
        firstError = event->error_code;
    return 0;
}

// Taken without waiting: a Kelvaro that holds it is running, and is left to
// itself. Released when this goes.
class LockProbe {
public:
    // Opens or creates the file and tries an exclusive lock without waiting. Only EWOULDBLOCK
    // counts as held by another; other failures, and a failed open, count as not held. On success
    // the lock stays with fd_ until the destructor closes it.
    explicit LockProbe(const std::filesystem::path& file) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            held_ = errno == EWOULDBLOCK;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LockProbe() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;

    bool heldByAnother() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// The ramp length comes from red, so the caller passes three ramps of one size. It returns false
// only when allocation fails; X errors arrive asynchronously through recordError.
bool setRamps(::Display* display, RRCrtc crtc, const std::vector<std::uint16_t>& red,
              const std::vector<std::uint16_t>& green, const std::vector<std::uint16_t>& blue) {
    std::unique_ptr<XRRCrtcGamma, decltype(&XRRFreeGamma)> gamma(
        XRRAllocGamma(static_cast<int>(red.size())), XRRFreeGamma);
    if (!gamma)
        return false;
    std::copy(red.begin(), red.end(), gamma->red);
    std::copy(green.begin(), green.end(), gamma->green);
    std::copy(blue.begin(), blue.end(), gamma->blue);
    XRRSetCrtcGamma(display, crtc, gamma.get());
    return true;
}

} // namespace

DisplayReset resetDisplayColour(const ErrorSink& errors) {
    DisplayReset reset;
    const char* displayName = std::getenv("DISPLAY");
    std::unique_ptr<::Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(displayName),
                                                                    XCloseDisplay);
    ::Display* display = connection.get();
    // Without a display, both noDisplay and failed are set, and nothing else is touched.
    if (!display) {
        reset.noDisplay = true;
        reset.failed = true;
        return reset;
    }
    const std::string key = guardian::displayKey(displayName);

    std::string error;
    const auto folder = guardian::runtimeFolder(&error);
    if (!folder)
        sayError(errors, "kelvaro: " + error + "; no saved colour to look for");
    // Held in an optional so that a lock taken here lasts for the whole reset.
    std::optional<LockProbe> lock;
    if (folder) {
        lock.emplace(instanceLockFile(*folder, key));
        reset.otherRunning = lock->heldByAnother();
    }

    // The own ramps a run saved, by CRTC.
    std::map<unsigned long, guardian::SavedCrtc> saved;
    std::filesystem::path savedFile;
    std::error_code ec;
    if (folder)
        savedFile = guardian::savedRampsFile(*folder, key);
    // An error from exists leaves ec set and counts as no file. A file that cannot be parsed makes
    // every CRTC fall back to linear ramps.
    if (!savedFile.empty() && std::filesystem::exists(savedFile, ec)) {
        const auto text = guardian::readSmallFile(savedFile, 16 * 1024 * 1024);
        const auto crtcs = text ? guardian::parseSavedRamps(*text) : std::nullopt;
        if (crtcs) {
            for (const auto& crtc : *crtcs)
                saved[crtc.crtc] = crtc;
        } else {
            sayError(errors, "kelvaro: " + savedFile.string() +
                                 " does not hold colour ramps; linear ramps instead");
        }
    }

    int event = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &event, &errorBase) ||
        !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 2) || major < 1) {
        sayError(errors, "kelvaro: this X server has no RandR extension, so it has no colour "
                         "ramps to reset");
        reset.failed = true;
        return reset;
    }

    // While this handler is in place, X errors raised during the reset are recorded, not passed to
    // Xlib's default handler, which would end the process.
    const auto previous = XSetErrorHandler(recordError);
    firstError = 0;
    std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display)), XRRFreeScreenResources);
    for (int i = 0; resources && i < resources->ncrtc; ++i) {
        const RRCrtc crtc = resources->crtcs[i];
        const int size = XRRGetCrtcGammaSize(display, crtc);
        if (size <= 0)
            continue;
        // Only CRTCs that drive a display count in the report; idle ones are
        // reset too, so that nothing is left tinted for when they light up.
        std::unique_ptr<XRRCrtcInfo, decltype(&XRRFreeCrtcInfo)> info(
            XRRGetCrtcInfo(display, resources.get(), crtc), XRRFreeCrtcInfo);
        const bool inUse = info && info->mode != None;
        const auto own = saved.find(crtc);
        // Saved ramps are used only at the CRTC's current length; 256 saved entries against a CRTC
        // at 1024 fall through to a linear ramp.
        if (own != saved.end() && own->second.red.size() == static_cast<std::size_t>(size)) {
            if (setRamps(display, crtc, own->second.red, own->second.green, own->second.blue))
                reset.fromSaved += inUse;
            continue;
        }
        const auto linear = formulaRamp(size, 0.0f, 1.0f, 1.0f);
        if (linear && setRamps(display, crtc, *linear, *linear, *linear))
            reset.linear += inUse;
    }
    // XSync collects every error from the requests above before the previous handler comes back.
    XSync(display, False);
    XSetErrorHandler(previous);

    if (firstError != 0) {
        sayError(errors, "kelvaro: the X server refused a colour ramp (error " +
                             std::to_string(firstError) + ")");
    }
    // When no CRTC in use was reset, the result is a failure even if idle ones were reset, and the
    // saved file is kept.
    if (reset.fromSaved + reset.linear == 0) {
        sayError(errors, "kelvaro: no display has colour ramps to reset");
        reset.failed = true;
        return reset;
    }
    // What is on screen is the display's own again. A running Kelvaro's file
    // stays: it still needs it should it be killed.
    if (!savedFile.empty() && !reset.otherRunning)
        std::filesystem::remove(savedFile, ec);
    return reset;
}

} // namespace kelvaro::desktop
