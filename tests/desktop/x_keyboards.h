#pragma once

// Keyboards of their own on a private X server, and a window that records what
// they type: the key tap's end-to-end tests and its benchmark drive these. Each
// keyboard is a new XInput 2 master whose XTEST device types, so several can be
// driven independently and the tap tells them apart by device. Include it
// after everything else: Xlib's macros (None, Bool, Status) must not reach
// other headers.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro::desktop::testing {

// A key event as the window of another program receives it.
struct Received {
    bool press;
    int keyCode;
    bool operator==(const Received&) const = default;
};

inline void PrintTo(const Received& key, std::ostream* out) {
    *out << (key.press ? "+" : "-") << key.keyCode;
}

// Each key pressed and released, in turn.
inline std::vector<Received> taps(std::initializer_list<int> keyCodes) {
    std::vector<Received> keys;
    for (int k : keyCodes) {
        keys.push_back({true, k});
        keys.push_back({false, k});
    }
    return keys;
}

struct Keyboard {
    int master = 0; // its master keyboard
    int device = 0; // the XTEST device that types
    XDevice* opened = nullptr;
};

// Adds a keyboard named `name`; with `ids` its device carries them as the
// "Device Product ID" (vendor, product) that real USB keyboards have.
inline Keyboard addKeyboard(::Display* display, const std::string& name,
                            std::optional<std::pair<std::uint32_t, std::uint32_t>> ids = {}) {
    XIAddMasterInfo add{XIAddMaster, const_cast<char*>(name.c_str()), True, True};
    XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(display, False);
    Keyboard keyboard;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].name == name + " keyboard")
            keyboard.master = devices[i].deviceid;
        if (devices[i].name == name + " XTEST keyboard")
            keyboard.device = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    if (!keyboard.master || !keyboard.device)
        return {};
    if (ids) {
        const std::uint32_t values[2] = {ids->first, ids->second};
        const Atom property = XInternAtom(display, "Device Product ID", False);
        XIChangeProperty(display, keyboard.device, property, XA_INTEGER, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(values)), 2);
    }
    keyboard.opened = XOpenDevice(display, keyboard.device);
    XSync(display, False);
    return keyboard;
}

// A mapped window that receives the key presses and releases of every master
// and holds the focus of the given ones.
inline ::Window openRecordingWindow(::Display* display, const std::vector<int>& masters) {
    const ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify)
            break;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display, window, &mask, 1);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    for (int master : masters)
        XISetFocus(display, master, window, CurrentTime);
    XSync(display, False);
    return window;
}

} // namespace kelvaro::desktop::testing
