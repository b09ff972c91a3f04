// Desktop backend: Kelvaro's end of the link to its guardian (see
// guardian_link.h).

#include "platform/desktop/guardian_link.h"

#include "guardian/guardian_messages.h"
#include "guardian/runtime_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

extern char** environ;

namespace kelvaro::desktop {

namespace {

using Clock = std::chrono::steady_clock;

// The guardian of the last run holds this lock until its work is done.
void waitForLastGuardian() {
    const auto folder = guardian::runtimeFolder();
    if (!folder)
        return;
    const int fd = guardian::lockWithin(
        guardian::guardianLockFile(*folder, guardian::displayKey(std::getenv("DISPLAY"))),
        std::chrono::seconds(3));
    if (fd >= 0)
        ::close(fd);
}

} // namespace

GuardianLink::GuardianLink(std::filesystem::path program, std::chrono::milliseconds tapTimeout,
                           ErrorSink errors)
    : program_(std::move(program)), tapTimeout_(tapTimeout), errors_(std::move(errors)) {
    if (program_.empty())
        return;
    waitForLastGuardian();
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::lock_guard guard(lock_);
    if (stopFd_ < 0 || !spawn())
        return;
    watcher_ = std::thread([this] { watch(); });
}

GuardianLink::~GuardianLink() {
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
        watcher_.join();
    }
    std::lock_guard guard(lock_);
    // The guardian sees the socket close and does what is left to do; it is
    // not waited for, so Kelvaro's end is never held up by it.
    if (socket_ >= 0)
        ::close(socket_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

void GuardianLink::say(const std::string& line) const {
    sayError(errors_, "kelvaro: " + line);
}

std::filesystem::path GuardianLink::defaultProgram(const ErrorSink& errors) {
    if (const char* set = std::getenv("KELVARO_GUARDIAN"); set && *set)
        return set;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    // Beside kelvaro in a build tree; in an installation, where the install
    // rules put it relative to kelvaro's own folder.
    const auto beside = self.parent_path() / "kelvaro-guardian";
    const auto installed =
        (self.parent_path() / KELVARO_GUARDIAN_FROM_BIN / "kelvaro-guardian").lexically_normal();
    for (const auto& candidate : {beside, installed}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    sayError(errors,
             "kelvaro: kelvaro-guardian is in neither " + beside.string() + " nor " +
                 installed.string() +
                 "; if Kelvaro is killed, the display and the keyboards are not given back");
    return {};
}

bool GuardianLink::spawn() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        say("cannot start the guardian: no socket pair");
        return false;
    }
    // The guardian's end is the descriptor 3 of the new process; dup2 onto
    // itself would leave it close-on-exec, so it must start elsewhere.
    constexpr int kGuardianFd = 3;
    if (pair[1] == kGuardianFd) {
        const int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, kGuardianFd + 1);
        ::close(pair[1]);
        pair[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kGuardianFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: a terminal's Ctrl-C or Ctrl-Z reaches Kelvaro only.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string path = program_.string();
    const std::string timeout = std::to_string(tapTimeout_.count());
    std::vector<char*> argv = {const_cast<char*>(path.c_str()),
                               const_cast<char*>("--fd"),
                               const_cast<char*>("3"),
                               const_cast<char*>("--tap-timeout-ms"),
                               const_cast<char*>(timeout.c_str()),
                               nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (failed) {
        ::close(pair[0]);
        say("cannot start the guardian " + path + ": " + std::strerror(failed) +
            "; if Kelvaro is killed, the display and the keyboards are not given back");
        return false;
    }
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = pair[0];
    pid_ = pid;
    sendStateLocked();
    return true;
}

void GuardianLink::sendLocked(const std::string& message) {
    if (socket_ < 0)
        return;
    // Never waits: a guardian that does not read loses messages, not Kelvaro time.
    [[maybe_unused]] auto sent =
        ::send(socket_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void GuardianLink::sendStateLocked() {
    if (!ramps_.empty())
        sendLocked(ramps_);
    sendLocked(guardian::formatMessage(guardian::TapMessage{tapResource_}));
    sendLocked(keys_);
}

void GuardianLink::rampsSaved(const std::filesystem::path& file) {
    std::lock_guard guard(lock_);
    ramps_ = guardian::formatMessage(guardian::RampsMessage{file.string()});
    sendLocked(ramps_);
}

void GuardianLink::tapHolding(unsigned long resource) {
    std::lock_guard guard(lock_);
    if (resource == tapResource_)
        return;
    tapResource_ = resource;
    sendLocked(guardian::formatMessage(guardian::TapMessage{resource}));
}

void GuardianLink::tapAlive() {
    std::lock_guard guard(lock_);
    sendLocked("alive");
}

void GuardianLink::retypedKeys(const std::map<int, int>& down) {
    guardian::KeysMessage keys;
    for (const auto& [code, count] : down)
        keys.down.insert(code);
    std::lock_guard guard(lock_);
    keys_ = guardian::formatMessage(keys);
    sendLocked(keys_);
}

int GuardianLink::guardianPid() const {
    std::lock_guard guard(lock_);
    return pid_;
}

// Waits for the guardian to go away, and starts a new one when it does.
void GuardianLink::watch() {
    std::deque<Clock::time_point> restarts;
    for (;;) {
        int socket = -1;
        {
            std::lock_guard guard(lock_);
            socket = socket_;
        }
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {socket, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (!(fds[1].revents & (POLLHUP | POLLERR | POLLIN)))
            continue;
        char ignored[64];
        if (!(fds[1].revents & (POLLHUP | POLLERR)) &&
            ::recv(socket, ignored, sizeof ignored, MSG_DONTWAIT) != 0)
            continue;
        std::lock_guard guard(lock_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        ::close(socket_);
        socket_ = -1;
        const auto now = Clock::now();
        while (!restarts.empty() && now - restarts.front() > std::chrono::minutes(1))
            restarts.pop_front();
        if (restarts.size() >= 5) {
            say("the guardian keeps dying; going on without one");
            return;
        }
        restarts.push_back(now);
        say("the guardian ended; starting a new one");
        if (!spawn())
            return;
    }
}

} // namespace kelvaro::desktop
