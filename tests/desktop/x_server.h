#pragma once

// A private X server (Xvfb) for the desktop service tests, and a second client
// standing in for the user and for other programs: it reads and sets gamma
// ramps and sends input through XTest. Include it after everything else: Xlib's
// macros (None, Bool, Status) must not reach other headers.

#include <QCoreApplication>
#include <QElapsedTimer>

#include "desktop/xvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvaro::desktop::testing {

// A private Xvfb with DISPLAY pointed at it while it runs, and a runtime
// folder of its own: the display services keep the display's own ramps there,
// by display number, and a number is used again by later tests.
class XServer {
public:
    explicit XServer(const std::string& screen = "1920x1080x24") : server_(screen) {
        if (server_.running())
            setenv("DISPLAY", server_.display().c_str(), 1);
        char folder[] = "/tmp/kelvaro-test-runtime-XXXXXX";
        if (mkdtemp(folder)) {
            runtime_ = folder;
            setenv("XDG_RUNTIME_DIR", folder, 1);
        }
    }
    ~XServer() {
        if (!runtime_.empty())
            std::filesystem::remove_all(runtime_);
    }
    bool running() const { return server_.running(); }
    const std::string& display() const { return server_.display(); }

private:
    Xvfb server_;
    std::string runtime_;
};

struct Ramps {
    std::vector<std::uint16_t> red, green, blue;
};

// Another client of the same server.
class OtherClient {
public:
    OtherClient();
    ~OtherClient();
    _XDisplay* display() const { return display_; }

    // The first connected output's CRTC and its ramps.
    unsigned long crtc() const;
    Ramps gamma() const;
    void setGamma(const Ramps& ramps);
    void moveTo(int x, int y);
    void pressKey();
    void click();
    void pointerPosition(int& x, int& y) const;

private:
    _XDisplay* display_ = nullptr;
};

inline OtherClient::OtherClient() : display_(XOpenDisplay(nullptr)) {}

inline OtherClient::~OtherClient() {
    if (display_)
        XCloseDisplay(display_);
}

inline unsigned long OtherClient::crtc() const {
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
    RRCrtc found = None;
    for (int i = 0; resources && i < resources->noutput && found == None; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display_, resources, resources->outputs[i]);
        if (info && info->connection == RR_Connected)
            found = info->crtc;
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    return found;
}

inline Ramps OtherClient::gamma() const {
    Ramps ramps;
    XRRCrtcGamma* gamma = XRRGetCrtcGamma(display_, crtc());
    if (!gamma)
        return ramps;
    ramps.red.assign(gamma->red, gamma->red + gamma->size);
    ramps.green.assign(gamma->green, gamma->green + gamma->size);
    ramps.blue.assign(gamma->blue, gamma->blue + gamma->size);
    XRRFreeGamma(gamma);
    return ramps;
}

inline void OtherClient::setGamma(const Ramps& ramps) {
    XRRCrtcGamma* gamma = XRRAllocGamma(static_cast<int>(ramps.red.size()));
    std::copy(ramps.red.begin(), ramps.red.end(), gamma->red);
    std::copy(ramps.green.begin(), ramps.green.end(), gamma->green);
    std::copy(ramps.blue.begin(), ramps.blue.end(), gamma->blue);
    XRRSetCrtcGamma(display_, crtc(), gamma);
    XRRFreeGamma(gamma);
    XSync(display_, False);
}

inline void OtherClient::moveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

inline void OtherClient::pressKey() {
    const KeyCode code = XKeysymToKeycode(display_, XK_a);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

inline void OtherClient::click() {
    for (unsigned button : {1u, 4u, 5u}) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
    XSync(display_, False);
}

inline void OtherClient::pointerPosition(int& x, int& y) const {
    ::Window root = 0;
    ::Window child = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
}

// The Qt application the services deliver their notices through.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "kelvaro_desktop_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Runs the Qt event loop until done() holds or the timeout passes; done()'s last answer.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeout.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
    return true;
}

// Runs a program to the end; its exit status, or -1 when it could not start.
inline int runTool(const std::vector<std::string>& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    const pid_t pid = detail::spawn(command, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives the server's one output, "screen", a new mode of 1024 x 768 and switches
// to it, and the screen with it: the exit status of each xrandr step, in turn.
inline std::vector<int> switchScreenTo1024x768() {
    return {runTool({"xrandr", "--newmode", "kelvaro-test", "50", "1024", "1100", "1200", "1300",
                     "768", "800", "850", "900"}),
            runTool({"xrandr", "--addmode", "screen", "kelvaro-test"}),
            runTool({"xrandr", "--output", "screen", "--mode", "kelvaro-test"})};
}

} // namespace kelvaro::desktop::testing
