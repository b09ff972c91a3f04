#include "platform/headless/display.h"

namespace kelvaro::headless {

int HeadlessDisplay::setDisplayTransferByFormula(DisplayID display, float redMin, float redMax,
                                                 float redGamma, float greenMin, float greenMax,
                                                 float greenGamma, float blueMin, float blueMax,
                                                 float blueGamma) {
    formulaCalls.push_back(
        {display,
         {redMin, redMax, redGamma, greenMin, greenMax, greenGamma, blueMin, blueMax, blueGamma}});
    return kDisplaySuccess;
}

void HeadlessDisplay::registerReconfigurationCallback(DisplayReconfigurationCallback callback) {
    callbacks.push_back(std::move(callback));
}

void HeadlessDisplay::postReconfiguration(DisplayID display, std::uint32_t flags) {
    for (const auto& callback : callbacks)
        callback(display, flags);
}

} // namespace kelvaro::headless
