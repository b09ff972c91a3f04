#pragma once

// Headless backend: the workspace.
// Implements: Workspace whose wake observers run when a test calls wake().

#include "platform/workspace.h"

#include <functional>
#include <vector>

namespace kelvaro::headless {

class HeadlessWorkspace : public Workspace {
public:
    void addWakeObserver(std::function<void()> observer) override {
        observers.push_back(std::move(observer));
    }
    void wake() {
        for (auto& o : observers)
            o();
    }
    std::vector<std::function<void()>> observers;
};

} // namespace kelvaro::headless
