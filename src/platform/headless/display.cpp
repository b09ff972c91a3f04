/*
 * Keeps an in-memory display whose gamma ramps a formula call replaces. Each call is logged first,
 * then checked against the main display and turned into three ramps at the current red ramp's
 * size. The ramps shown before the first accepted formula are saved once, and a restore puts them
 * back and counts itself. Reconfiguration callbacks run in registration order when a test posts a
 * notice.
 */
#include "platform/headless/display.h"

#include "color/gamma_ramp.h"

namespace kelvaro::headless {

GammaRamps identityRamps(int size) {
    // The formula with nothing changed is the identity.
    GammaRamps ramps;
    // One ramp is built with min 0, max 1 and gamma 1, then copied to green and blue, so all three
    // channels are equal.
    ramps.red = *formulaRamp(size, 0, 1, 1);
    ramps.green = ramps.red;
    ramps.blue = ramps.red;
    return ramps;
}

int HeadlessDisplay::setDisplayTransferByFormula(DisplayID display, float redMin, float redMax,
                                                 float redGamma, float greenMin, float greenMax,
                                                 float greenGamma, float blueMin, float blueMax,
                                                 float blueGamma) {
    formulaCalls.push_back(
        {display,
         {redMin, redMax, redGamma, greenMin, greenMax, greenGamma, blueMin, blueMax, blueGamma}});
    // Display 0 is refused even if mainDisplay is set to 0, and the refused call stays in
    // formulaCalls.
    if (display == 0 || display != mainDisplay)
        return kDisplayIllegalArgument;
    // The new ramps take the current red ramp's size, so a test that sets ramps of another size
    // keeps that size.
    const int size = static_cast<int>(ramps.red.size());
    auto red = formulaRamp(size, redMin, redMax, redGamma);
    auto green = formulaRamp(size, greenMin, greenMax, greenGamma);
    auto blue = formulaRamp(size, blueMin, blueMax, blueGamma);
    // If any channel is refused, every ramp stays as it was and nothing is saved.
    if (!red || !green || !blue)
        return kDisplayIllegalArgument;
    // Saved only on the first accepted formula, so a restore always returns to the ramps shown
    // before any formula.
    if (!own_)
        own_ = ramps;
    ramps = {std::move(*red), std::move(*green), std::move(*blue)};
    return kDisplaySuccess;
}

void HeadlessDisplay::restoreColorSyncSettings() {
    ++restoreCount;
    if (own_)
        ramps = *own_;
}

void HeadlessDisplay::registerReconfigurationCallback(DisplayReconfigurationCallback callback) {
    callbacks.push_back(std::move(callback));
}

void HeadlessDisplay::postReconfiguration(DisplayID display, std::uint32_t flags) {
    for (const auto& callback : callbacks)
        callback(display, flags);
}

} // namespace kelvaro::headless
