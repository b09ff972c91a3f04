#pragma once

// Starting the application at login, the system's version, and scripts.

#include <optional>
#include <string>

namespace kelvaro {

struct PlatformVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool atLeast(int ma, int mi, int pa) const {
        if (major != ma)
            return major > ma;
        if (minor != mi)
            return minor > mi;
        return patch >= pa;
    }
};

class LoginItems {
public:
    virtual ~LoginItems() = default;
    virtual PlatformVersion operatingSystemVersion() const = 0;
    // Register or unregister the application itself; the error's description on failure.
    virtual std::optional<std::string> registerMainApp() = 0;
    virtual std::optional<std::string> unregisterMainApp() = 0;
    // Creates a script from its source text; false when it could not be created.
    virtual bool compileScript(const std::string& source) = 0;
    // Executes the script last compiled; its result and errors are not reported.
    virtual void executeScript() = 0;
};

} // namespace kelvaro
