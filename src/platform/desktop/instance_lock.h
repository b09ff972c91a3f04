#pragma once

// One Kelvaro per user and X display.
// Implements: InstanceLock, an flock on instance-<display>.lock in the runtime
// folder, taken without waiting and held for the life of the process (the
// descriptor is close-on-exec, so programs Kelvaro starts do not keep it), with
// a Unix socket instance-<display>.socket beside it; a start that finds the
// lock taken sends "raise\n" there and does not run. RaiseRequests answers
// that line on the main thread with a QSocketNotifier.
// Does not implement: one copy across displays or users (each has a lock of its
// own), any request but "raise", a lock when the runtime folder cannot be made
// (Kelvaro then runs unlocked, saying so).

#include "platform/error_sink.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace kelvaro::desktop {

class InstanceLock {
public:
    enum class State {
        // This process is the one Kelvaro of the display.
        Held,
        // Another one runs and was asked to bring its window to the front.
        RaisedOther,
        // Another one holds the lock but took no request within the patience:
        // it is still starting, or stuck.
        OtherNotAnswering,
        // No lock could be taken (no runtime folder, say); runs without one.
        Unlocked,
    };

    // How long a second start waits for the first one's socket.
    static constexpr std::chrono::milliseconds kPatience{3000};

    // The lock of this user and the X display named by display (DISPLAY), in
    // guardian::runtimeFolder(). While another start holds it without
    // listening yet, asks again for up to patience. Says on errors, in one
    // line, any outcome but Held, and a socket it could not make.
    explicit InstanceLock(const char* display, std::chrono::milliseconds patience = kPatience,
                          ErrorSink errors = writeErrorLine);
    // The same in folder, for the display key key.
    InstanceLock(const std::filesystem::path& folder, const std::string& key,
                 std::chrono::milliseconds patience = kPatience, ErrorSink errors = writeErrorLine);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // Whether this process should go on to start Kelvaro.
    bool shouldRun() const { return state_ == State::Held || state_ == State::Unlocked; }
    // The socket raise requests arrive on, listening and non-blocking; -1 when
    // not Held, when it could not be made, or once handed over.
    int listeningSocket() const { return listening_; }
    // Hands the listening socket to its reader, who closes it when done.
    int takeListeningSocket() { return std::exchange(listening_, -1); }

private:
    void start(const std::filesystem::path& folder, const std::string& key,
               std::chrono::milliseconds patience);
    bool tryLock();
    void listen();
    void say(const std::string& line) const;

    ErrorSink errors_;
    State state_ = State::Unlocked;
    std::filesystem::path lockPath_;
    std::filesystem::path socketPath_;
    int lockFd_ = -1;
    int listening_ = -1;
    bool bound_ = false;
};

// The lock file of the display key key in folder: held by the Kelvaro that
// runs on that display.
std::filesystem::path instanceLockFile(const std::filesystem::path& folder, const std::string& key);

// Turns raise requests on a held lock's socket into calls of raise, on the
// thread that runs the Qt event loop. A client that connects and says nothing,
// or says something else, is dropped without holding anything up. Once it is
// gone nobody listens: a start from then on takes the lock when the holder
// ends instead of asking a window that is going away. Needs a
// QCoreApplication for as long as it lives.
class RaiseRequests {
public:
    RaiseRequests(InstanceLock& lock, std::function<void()> raise);
    ~RaiseRequests();
    RaiseRequests(const RaiseRequests&) = delete;
    RaiseRequests& operator=(const RaiseRequests&) = delete;

private:
    struct Client {
        int fd = -1;
        std::string pending;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void acceptClients();
    void readFrom(std::list<Client>::iterator client);
    void drop(std::list<Client>::iterator client);

    int listening_;
    std::function<void()> raise_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::list<Client> clients_;
    // Notifiers of dropped clients, deleted on the next notice.
    std::vector<std::unique_ptr<QSocketNotifier>> retired_;
};

} // namespace kelvaro::desktop
