/*
 * Records each registration call and each script. A set failure is returned and leaves registered
 * unchanged; otherwise the call sets or clears the flag.
 */
#include "platform/headless/login_items.h"

namespace kelvaro::headless {

std::optional<std::string> HeadlessLoginItems::registerMainApp() {
    serviceCalls.push_back("register");
    if (failure)
        return failure;
    registered = true;
    return std::nullopt;
}

std::optional<std::string> HeadlessLoginItems::unregisterMainApp() {
    serviceCalls.push_back("unregister");
    if (failure)
        return failure;
    registered = false;
    return std::nullopt;
}

bool HeadlessLoginItems::compileScript(const std::string& source) {
    compiled.push_back(source);
    return true;
}

void HeadlessLoginItems::executeScript() {
    // Runs only the most recently compiled script; with none compiled, nothing is recorded.
    if (!compiled.empty())
        executed.push_back(compiled.back());
}

} // namespace kelvaro::headless
