#pragma once

// The workspace: notices of waking from sleep.

#include <functional>

namespace kelvaro {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Called on the main thread after each wake from sleep.
    virtual void addWakeObserver(std::function<void()> observer) = 0;
};

} // namespace kelvaro
