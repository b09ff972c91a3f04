#pragma once

// The application object's services: activation, modal alerts, the local key
// monitor, animation groups and termination.

#include "platform/key_tap.h"
#include "platform/ui/alert.h"

#include <functional>
#include <optional>

namespace kelvaro {

class Application {
public:
    virtual ~Application() = default;

    virtual void activateIgnoringOtherApps(bool flag) = 0;
    // Runs the alert modally and answers the button that closed it (1000 for the first).
    virtual int runModal(Alert& alert) = 0;

    // Called with every key-down of the application before any window sees it;
    // the handler returns the event to pass it on, or nothing to consume it.
    // Monitors stay installed for the life of the process.
    using KeyMonitor = std::function<std::optional<KeyEvent>(const KeyEvent&)>;
    virtual void addLocalKeyDownMonitor(KeyMonitor monitor) = 0;

    // Runs changes as an animation of the given duration: property changes made
    // inside are animated by the backend; completion runs on the main queue
    // once the animation is over.
    virtual void runAnimationGroup(double duration, const std::function<void()>& changes,
                                   std::function<void()> completion) = 0;

    // Asked when the user has closed the last window; true ends the application.
    virtual void setShouldTerminateAfterLastWindowClosed(std::function<bool()> handler) = 0;
    // Ends the process's event loop.
    virtual void terminate() = 0;
};

} // namespace kelvaro
