// kelvaro-guardian: the companion process that gives the system back when
// Kelvaro cannot. Kelvaro starts it at launch, in a session of its own, with
// one end of a socket pair on the descriptor named by --fd. It has its own X
// connection and no Qt. Its duties:
// - When Kelvaro ends, by any route, the display's own ramps saved in the file
//   Kelvaro named are put back (the file is gone when Kelvaro put them back
//   itself), and the keys Kelvaro typed again and left down are released.
// - When the key tap holds keyboards and stops answering for the time-out
//   (the whole process stopped, or the tap thread stuck), the server is asked
//   to drop the tap's connection, which ends its keyboard grabs and throws away
//   every key it had not handled; the keys it typed and left down are released.
//   The tap connects again and takes the keyboards back once Kelvaro answers.
// It ends as soon as its duties are done after Kelvaro ends.

#include "guardian/guardian_messages.h"
#include "guardian/runtime_paths.h"
#include "guardian/saved_ramps.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

using namespace kelvaro::guardian;
using Clock = std::chrono::steady_clock;

namespace {

// One write per line on standard error, which is Kelvaro's too: a line of the
// guardian never runs into one of Kelvaro's, and a path it names stays on it.
void say(const std::string& line) {
    std::string text = "kelvaro-guardian: " + line;
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text += '\n';
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

class Guardian {
public:
    Guardian(int socket, Clock::duration tapTimeout) : socket_(socket), tapTimeout_(tapTimeout) {}
    ~Guardian() {
        if (display_)
            XCloseDisplay(display_);
    }

    void run();

private:
    bool receive();
    void handle(const Message& message);
    void checkTap();
    void releaseKeys();
    void restoreRamps();
    ::Display* x();

    int socket_;
    Clock::duration tapTimeout_;
    ::Display* display_ = nullptr;
    bool xTried_ = false;
    std::string rampsFile_;
    unsigned long tapResource_ = 0;
    Clock::time_point lastAlive_;
    std::set<int> keysDown_;
};

// The X connection is opened on first need, so a guardian that has nothing to
// do never holds one.
::Display* Guardian::x() {
    if (!display_ && !xTried_) {
        xTried_ = true;
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            say("cannot open the X display; nothing can be given back");
    }
    return display_;
}

void Guardian::run() {
    for (;;) {
        pollfd fd{socket_, POLLIN, 0};
        const int ready = poll(&fd, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && !receive())
            break;
        checkTap();
    }
    // Kelvaro has ended: its grabs ended with its connections.
    releaseKeys();
    restoreRamps();
}

// False once Kelvaro has gone.
bool Guardian::receive() {
    for (;;) {
        char packet[kMaxMessage + 1];
        const ssize_t got = recv(socket_, packet, sizeof packet, MSG_DONTWAIT);
        if (got == 0)
            return false;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (const auto message = parseMessage(std::string_view(packet, static_cast<size_t>(got))))
            handle(*message);
    }
}

void Guardian::handle(const Message& message) {
    if (const auto* ramps = std::get_if<RampsMessage>(&message)) {
        rampsFile_ = ramps->file;
    } else if (const auto* tap = std::get_if<TapMessage>(&message)) {
        tapResource_ = tap->resource;
        lastAlive_ = Clock::now();
    } else if (std::holds_alternative<AliveMessage>(message)) {
        lastAlive_ = Clock::now();
    } else if (const auto* keys = std::get_if<KeysMessage>(&message)) {
        keysDown_ = keys->down;
    }
}

void Guardian::checkTap() {
    if (!tapResource_ || Clock::now() - lastAlive_ < tapTimeout_)
        return;
    if (::Display* display = x()) {
        XKillClient(display, tapResource_);
        XSync(display, False);
        say("the key tap stopped answering; keyboards given back");
    }
    tapResource_ = 0;
    releaseKeys();
}

// Only keys that are still down on the device that typed them are released,
// so a key the user has let go of meanwhile is not touched.
void Guardian::releaseKeys() {
    if (keysDown_.empty())
        return;
    ::Display* display = x();
    if (!display)
        return;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    int typing = 0;
    for (int i = 0; i < count && !typing; ++i)
        if (devices[i].use == XISlaveKeyboard &&
            std::string_view(devices[i].name) == "Virtual core XTEST keyboard")
            typing = devices[i].deviceid;
    if (devices)
        XIFreeDeviceInfo(devices);
    std::set<int> down = keysDown_;
    if (XDevice* device = typing ? XOpenDevice(display, typing) : nullptr) {
        down.clear();
        if (XDeviceState* state = XQueryDeviceState(display, device)) {
            auto* item = state->data;
            for (int i = 0; i < state->num_classes; ++i) {
                if (item->c_class == KeyClass) {
                    const auto* keys = reinterpret_cast<const XKeyState*>(item);
                    for (const int code : keysDown_)
                        if (code < keys->num_keys && (keys->keys[code / 8] & (1 << (code % 8))))
                            down.insert(code);
                }
                item = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(item) + item->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(display, device);
    }
    for (const int code : down)
        XTestFakeKeyEvent(display, static_cast<unsigned>(code), False, CurrentTime);
    XSync(display, False);
    keysDown_.clear();
}

void Guardian::restoreRamps() {
    if (rampsFile_.empty())
        return;
    const auto text = readSmallFile(rampsFile_, 16 * 1024 * 1024);
    if (!text)
        return; // Kelvaro put the ramps back itself
    const auto saved = parseSavedRamps(*text);
    ::Display* display = saved ? x() : nullptr;
    if (!saved) {
        say("the saved colour ramps in " + rampsFile_ + " cannot be read; left as they are");
        return;
    }
    if (!display)
        return;
    for (const auto& crtc : *saved) {
        // A CRTC that went away or changed its ramp size is left alone.
        if (XRRGetCrtcGammaSize(display, crtc.crtc) != static_cast<int>(crtc.red.size()))
            continue;
        XRRCrtcGamma* gamma = XRRAllocGamma(static_cast<int>(crtc.red.size()));
        if (!gamma)
            continue;
        std::copy(crtc.red.begin(), crtc.red.end(), gamma->red);
        std::copy(crtc.green.begin(), crtc.green.end(), gamma->green);
        std::copy(crtc.blue.begin(), crtc.blue.end(), gamma->blue);
        XRRSetCrtcGamma(display, crtc.crtc, gamma);
        XRRFreeGamma(gamma);
    }
    XSync(display, False);
    ::unlink(rampsFile_.c_str());
    say("Kelvaro ended without putting the display's colour back; put it back");
}

// Held for the guardian's life; the next start of Kelvaro waits for it. The
// guardian of a run that just ended may still be finishing.
void holdGuardianLock() {
    if (const auto folder = runtimeFolder())
        lockWithin(guardianLockFile(*folder, displayKey(std::getenv("DISPLAY"))),
                   std::chrono::seconds(3));
}

} // namespace

int main(int argc, char** argv) {
    int socket = -1;
    long timeoutMs = 3000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--fd")
            socket = std::atoi(argv[i + 1]);
        else if (option == "--tap-timeout-ms")
            timeoutMs = std::atol(argv[i + 1]);
    }
    if (socket < 0 || timeoutMs <= 0 || fcntl(socket, F_GETFD) < 0) {
        std::cerr << "usage: kelvaro-guardian --fd <socket> [--tap-timeout-ms <ms>]\n"
                     "Started by Kelvaro; not meant to be run by hand.\n";
        return 2;
    }
    fcntl(socket, F_SETFD, FD_CLOEXEC);
    // A terminal's signals and Kelvaro's own end must not take the guardian
    // with them before its work is done.
    setsid();
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(ignoreXErrors);
    holdGuardianLock();

    Guardian guardian(socket, std::chrono::milliseconds(timeoutMs));
    guardian.run();
    return 0;
}
