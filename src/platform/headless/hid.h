#pragma once

// Headless backend: keyboard devices.
// Implements: Hid with managers that record their matching, scheduling and
// opening; a test unplugs a keyboard and every opened, scheduled manager's
// removal callback runs. Creation can be made to fail.

#include "platform/hid.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvaro::headless {

class HeadlessHid : public Hid {
public:
    std::shared_ptr<HidManager> createManager() override;
    // A matching keyboard is unplugged: every opened manager's removal callback runs.
    void removeKeyboard();

    bool createSucceeds = true;
    struct Manager : HidManager {
        void setDeviceMatching(const std::map<std::string, int>& m) override { matching = m; }
        void registerDeviceRemovalCallback(HidRemovalCallback cb) override {
            callback = std::move(cb);
        }
        void scheduleWithMainRunLoop() override { scheduled = true; }
        int open() override {
            opened = true;
            return 0;
        }
        std::map<std::string, int> matching;
        HidRemovalCallback callback;
        bool scheduled = false;
        bool opened = false;
    };
    std::vector<std::shared_ptr<Manager>> managers;
};

} // namespace kelvaro::headless
