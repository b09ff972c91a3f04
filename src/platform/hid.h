#pragma once

// Keyboard devices: a manager that reports a matching keyboard's removal.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kelvaro {

// Called when a matching device is removed.
using HidRemovalCallback = std::function<void()>;

class HidManager {
public:
    virtual ~HidManager() = default;
    virtual void setDeviceMatching(const std::map<std::string, int>& matching) = 0;
    virtual void registerDeviceRemovalCallback(HidRemovalCallback callback) = 0;
    virtual void scheduleWithMainRunLoop() = 0;
    virtual int open() = 0;
};

class Hid {
public:
    virtual ~Hid() = default;
    // Null when no manager can be created.
    virtual std::shared_ptr<HidManager> createManager() = 0;
};

} // namespace kelvaro
