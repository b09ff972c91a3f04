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

void HeadlessDisplay::registerReconfigurationCallback(DisplayReconfigurationCallback callback,
                                                      void* userInfo) {
    callbacks.emplace_back(callback, userInfo);
}

void HeadlessDisplay::postReconfiguration(DisplayID display, std::uint32_t flags) {
    for (auto& [callback, userInfo] : callbacks)
        callback(display, flags, userInfo);
}

} // namespace kelvaro::headless
