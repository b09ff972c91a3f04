#pragma once

// Headless backend: the display.
// Implements: Display in memory, one display: every formula call is recorded
// with its nine values; a formula the X11 display refuses (an unknown display,
// a value that is not finite, a negative gamma) is refused here with the same
// answer and leaves the ramps alone, any other becomes the ramps, at their size
// (256 entries unless a test sets others), with the same maths; the ramps found
// before the first change are what a restore puts back; restores are counted; a
// test posts reconfiguration notices to every registered callback.
// Does not implement: more than one display.

#include "color/gamma_ramp.h"
#include "platform/display.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kelvaro::headless {

struct FormulaCall {
    DisplayID display;
    std::array<float, 9> values; // red min, max, gamma, green ..., blue ...
};

// Ramps that leave every colour as it is.
GammaRamps identityRamps(int size = 256);

class HeadlessDisplay : public Display {
public:
    DisplayID mainDisplayID() const override { return mainDisplay; }
    int setDisplayTransferByFormula(DisplayID display, float redMin, float redMax, float redGamma,
                                    float greenMin, float greenMax, float greenGamma, float blueMin,
                                    float blueMax, float blueGamma) override;
    void restoreColorSyncSettings() override;
    void registerReconfigurationCallback(DisplayReconfigurationCallback callback) override;

    // Delivers one reconfiguration notice to every registered callback.
    void postReconfiguration(DisplayID display = 1, std::uint32_t flags = 0);

    DisplayID mainDisplay = 1;
    // Every call, the refused ones too.
    std::vector<FormulaCall> formulaCalls;
    // What the display shows now; a test may set the display's own colour
    // before the first formula.
    GammaRamps ramps = identityRamps();
    int restoreCount = 0;
    std::vector<DisplayReconfigurationCallback> callbacks;

private:
    std::optional<GammaRamps> own_;
};

} // namespace kelvaro::headless
