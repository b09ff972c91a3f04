// Reads and sets the gamma ramps of the first connected output's CRTC, as
// another gamma tool would, so that desktop tests can tell whether the display
// holds its own colour again.
//
//   kelvaro_gamma_probe get          prints "<crtc> <size> <hash of the ramps in hex>"
//   kelvaro_gamma_probe set R G B    linear ramps up to R, G and B (0 to 1)

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The CRTC of the first connected output that has one; None without.
RRCrtc firstCrtc(Display* display) {
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources)
        return None;
    RRCrtc crtc = None;
    for (int i = 0; i < resources->noutput && crtc == None; ++i) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i])) {
            if (output->connection == RR_Connected)
                crtc = output->crtc;
            XRRFreeOutputInfo(output);
        }
    }
    XRRFreeScreenResources(resources);
    return crtc;
}

// FNV-1a over the red, green and blue ramps in turn.
std::uint64_t rampHash(const XRRCrtcGamma& gamma) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned short* ramp : {gamma.red, gamma.green, gamma.blue}) {
        for (int i = 0; i < gamma.size; ++i) {
            for (const unsigned byte : {ramp[i] & 0xffu, static_cast<unsigned>(ramp[i]) >> 8u}) {
                hash ^= byte;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

bool parseLevel(const char* text, double& level) {
    char* end = nullptr;
    level = std::strtod(text, &end);
    return end != text && *end == '\0' && level >= 0 && level <= 1;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s get | set R G B (each 0 to 1)\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const bool get = argc == 2 && std::strcmp(argv[1], "get") == 0;
    const bool set = argc == 5 && std::strcmp(argv[1], "set") == 0;
    double levels[3] = {};
    if (set) {
        for (int i = 0; i < 3; ++i)
            if (!parseLevel(argv[2 + i], levels[i]))
                return usage(argv[0]);
    }
    if (!get && !set)
        return usage(argv[0]);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const RRCrtc crtc = firstCrtc(display);
    const int size = crtc == None ? 0 : XRRGetCrtcGammaSize(display, crtc);
    if (size < 2) {
        std::fprintf(stderr, "%s: no connected output with a gamma ramp\n", argv[0]);
        XCloseDisplay(display);
        return 1;
    }

    int status = 0;
    if (get) {
        XRRCrtcGamma* gamma = XRRGetCrtcGamma(display, crtc);
        if (gamma && gamma->size == size) {
            std::printf("%lu %d %016llx\n", static_cast<unsigned long>(crtc), size,
                        static_cast<unsigned long long>(rampHash(*gamma)));
        } else {
            std::fprintf(stderr, "%s: cannot read the gamma ramp\n", argv[0]);
            status = 1;
        }
        if (gamma)
            XRRFreeGamma(gamma);
    } else {
        XRRCrtcGamma* gamma = XRRAllocGamma(size);
        unsigned short* ramps[3] = {gamma->red, gamma->green, gamma->blue};
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < size; ++i)
                ramps[channel][i] =
                    static_cast<unsigned short>(levels[channel] * 65535.0 * i / (size - 1) + 0.5);
        XRRSetCrtcGamma(display, crtc, gamma);
        XRRFreeGamma(gamma);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return status;
}
