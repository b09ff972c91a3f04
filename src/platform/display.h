#pragma once

// The display service: the transfer formula, putting the display's own colour
// back, and reconfiguration notices. Calls are made on the main thread.

#include <cstdint>
#include <functional>

namespace kelvaro {

using DisplayID = std::uint32_t;

// Result codes of setDisplayTransferByFormula.
constexpr int kDisplaySuccess = 0;
constexpr int kDisplayFailure = 1000;
constexpr int kDisplayIllegalArgument = 1001;

// Change flags passed with a reconfiguration notice.
constexpr std::uint32_t kDisplaySetModeFlag = 1u << 3;
constexpr std::uint32_t kDisplayAddFlag = 1u << 4;
constexpr std::uint32_t kDisplayRemoveFlag = 1u << 5;
constexpr std::uint32_t kDisplayDesktopShapeChangedFlag = 1u << 12;

// Called for each display reconfiguration notice, possibly outside the main
// thread's event handling: it may only read the preference store and hand work
// to the main queue.
using DisplayReconfigurationCallback = std::function<void(DisplayID display, std::uint32_t flags)>;

class Display {
public:
    virtual ~Display() = default;
    virtual DisplayID mainDisplayID() const = 0;
    // For each channel a component v in 0..1 is mapped to min + (max - min) * v^gamma.
    // Returns kDisplaySuccess, kDisplayFailure when the display cannot take it,
    // or kDisplayIllegalArgument for an unknown display or a bad formula; callers may
    // ignore it.
    virtual int setDisplayTransferByFormula(DisplayID display, float redMin, float redMax,
                                            float redGamma, float greenMin, float greenMax,
                                            float greenGamma, float blueMin, float blueMax,
                                            float blueGamma) = 0;
    // Puts back the displays' own colour settings.
    virtual void restoreColorSyncSettings() = 0;
    virtual void registerReconfigurationCallback(DisplayReconfigurationCallback callback) = 0;
};

} // namespace kelvaro
