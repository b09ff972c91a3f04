/*
 * Hands out recording managers, or null when a test turns creation off, and keeps each one so a
 * simulated unplug can reach it.
 */
#include "platform/headless/hid.h"

namespace kelvaro::headless {

std::shared_ptr<HidManager> HeadlessHid::createManager() {
    if (!createSucceeds)
        return nullptr;
    auto manager = std::make_shared<Manager>();
    managers.push_back(manager);
    return manager;
}

void HeadlessHid::removeKeyboard() {
    for (const auto& m : managers)
        if (m->opened && m->scheduled && m->callback)
            m->callback();
}

} // namespace kelvaro::headless
