#pragma once

// Headless backend: the display.
// Implements: Display in memory: every formula call is recorded with its nine
// values and answers 0; restores are counted; a test posts reconfiguration
// notices to every registered callback.
// Does not implement: ramps, more than one display.

#include "platform/display.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace kelvaro::headless {

struct FormulaCall {
    DisplayID display;
    std::array<float, 9> values; // red min, max, gamma, green ..., blue ...
};

class HeadlessDisplay : public Display {
public:
    DisplayID mainDisplayID() const override { return mainDisplay; }
    int setDisplayTransferByFormula(DisplayID display, float redMin, float redMax, float redGamma,
                                    float greenMin, float greenMax, float greenGamma, float blueMin,
                                    float blueMax, float blueGamma) override;
    void restoreColorSyncSettings() override { ++restoreCount; }
    void registerReconfigurationCallback(DisplayReconfigurationCallback callback) override;

    // Delivers one reconfiguration notice to every registered callback.
    void postReconfiguration(DisplayID display = 1, std::uint32_t flags = 0);

    DisplayID mainDisplay = 1;
    std::vector<FormulaCall> formulaCalls;
    int restoreCount = 0;
    std::vector<DisplayReconfigurationCallback> callbacks;
};

} // namespace kelvaro::headless
