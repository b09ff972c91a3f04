#pragma once

// Headless backend: login items.
// Implements: LoginItems with a version a test sets, registration that records
// each call and fails with a set description, and scripts recorded as compiled
// and executed.

#include "platform/login_items.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvaro::headless {

class HeadlessLoginItems : public LoginItems {
public:
    PlatformVersion operatingSystemVersion() const override { return version; }
    std::optional<std::string> registerMainApp() override;
    std::optional<std::string> unregisterMainApp() override;
    bool compileScript(const std::string& source) override;
    void executeScript() override;

    PlatformVersion version{14, 0, 0};
    std::optional<std::string> failure;    // set to make register and unregister fail
    std::vector<std::string> serviceCalls; // "register" / "unregister"
    std::vector<std::string> compiled;
    std::vector<std::string> executed;
    bool registered = false;
};

} // namespace kelvaro::headless
