// One Kelvaro per user and X display (see instance_lock.h).
// Implements: InstanceLock and RaiseRequests. Does not implement: queueing
// behind a running copy (a start waits only while the holder starts or ends),
// answers to the client.

#include "platform/desktop/instance_lock.h"

#include "guardian/runtime_paths.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace kelvaro::desktop {

namespace {

constexpr char kRaise[] = "raise\n";
constexpr auto kRetryInterval = std::chrono::milliseconds(50);
// Nobody says more than "raise" on one line, and a handful of clients at
// once is already odd; past that the oldest is dropped.
constexpr std::size_t kLongestLine = 64;
constexpr std::size_t kMostClients = 16;

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.size() >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return address;
}

// Whether the lock's holder took the request: it has its socket up and
// accepted the connection. Never blocks, so a holder that stopped answering
// cannot hold up the start that asks.
bool sendRaise(const std::filesystem::path& path) {
    const auto address = socketAddress(path);
    if (!address)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0 &&
        ::send(fd, kRaise, sizeof(kRaise) - 1, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(sizeof(kRaise) - 1);
    ::close(fd);
    return sent;
}

} // namespace

std::filesystem::path instanceLockFile(const std::filesystem::path& folder,
                                       const std::string& key) {
    return folder / ("instance-" + key + ".lock");
}

InstanceLock::InstanceLock(const char* display, std::chrono::milliseconds patience,
                           ErrorSink errors)
    : errors_(std::move(errors)) {
    std::string error;
    const auto folder = guardian::runtimeFolder(&error);
    if (!folder) {
        say(error + "; running without the single-instance lock");
        return;
    }
    start(*folder, guardian::displayKey(display), patience);
}

InstanceLock::InstanceLock(const std::filesystem::path& folder, const std::string& key,
                           std::chrono::milliseconds patience, ErrorSink errors)
    : errors_(std::move(errors)) {
    start(folder, key, patience);
}

InstanceLock::~InstanceLock() {
    // The socket goes before the lock: once the lock is free, the file at that
    // path may be the next holder's.
    if (listening_ >= 0)
        ::close(listening_);
    if (bound_)
        ::unlink(socketPath_.c_str());
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void InstanceLock::start(const std::filesystem::path& folder, const std::string& key,
                         std::chrono::milliseconds patience) {
    lockPath_ = instanceLockFile(folder, key);
    socketPath_ = folder / ("instance-" + key + ".socket");
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        say("cannot open " + lockPath_.string() + ": " + std::strerror(errno) +
            "; running without the single-instance lock");
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Tried again on every round: a holder that has just ended lets this
        // start run instead of turning it away.
        if (tryLock()) {
            state_ = State::Held;
            listen();
            return;
        }
        if (errno != EWOULDBLOCK) {
            say("cannot lock " + lockPath_.string() + ": " + std::strerror(errno) +
                "; running without the single-instance lock");
            ::close(lockFd_);
            lockFd_ = -1;
            return;
        }
        if (sendRaise(socketPath_)) {
            state_ = State::RaisedOther;
            break;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            state_ = State::OtherNotAnswering;
            break;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    ::close(lockFd_);
    lockFd_ = -1;
    if (state_ == State::RaisedOther)
        say("already running on this display; brought its window to the front");
    else
        say("already running on this display but it did not answer in time; not starting "
            "a second copy");
}

void InstanceLock::say(const std::string& line) const {
    sayError(errors_, "kelvaro: " + line);
}

bool InstanceLock::tryLock() {
    int result;
    do
        result = ::flock(lockFd_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

void InstanceLock::listen() {
    // A socket file still there is a killed holder's: with the lock ours,
    // nobody else listens on it.
    const auto address = socketAddress(socketPath_);
    if (!address) {
        say("cannot listen on " + socketPath_.string() +
            ": the path is too long; a second start cannot raise this window");
        return;
    }
    ::unlink(socketPath_.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(fd, 8) != 0) {
        say("cannot listen on " + socketPath_.string() + ": " + std::strerror(errno) +
            "; a second start cannot raise this window");
        if (fd >= 0)
            ::close(fd);
        return;
    }
    listening_ = fd;
    bound_ = true;
}

RaiseRequests::RaiseRequests(InstanceLock& lock, std::function<void()> raise)
    : listening_(lock.takeListeningSocket()), raise_(std::move(raise)) {
    if (listening_ < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(listening_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptClients(); });
}

RaiseRequests::~RaiseRequests() {
    for (Client& client : clients_) {
        client.notifier.reset();
        ::close(client.fd);
    }
    notifier_.reset();
    if (listening_ >= 0)
        ::close(listening_);
}

void RaiseRequests::acceptClients() {
    retired_.clear();
    for (;;) {
        const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (clients_.size() >= kMostClients)
            drop(clients_.begin());
        clients_.push_back(Client{fd, {}, nullptr});
        const auto client = std::prev(clients_.end());
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(client->notifier.get(), &QSocketNotifier::activated,
                         [this, client] { readFrom(client); });
    }
}

void RaiseRequests::readFrom(std::list<Client>::iterator client) {
    retired_.clear();
    bool raise = false;
    bool done = false;
    char buffer[256];
    while (!done) {
        const ssize_t count = ::read(client->fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (count <= 0) {
            done = true;
            break;
        }
        client->pending.append(buffer, static_cast<std::size_t>(count));
        for (auto end = client->pending.find('\n'); end != std::string::npos;
             end = client->pending.find('\n')) {
            if (std::string_view(client->pending).substr(0, end) == "raise")
                raise = true;
            client->pending.erase(0, end + 1);
        }
        if (client->pending.size() > kLongestLine)
            done = true;
    }
    if (done)
        drop(client);
    // Raised after the client is dealt with: raising may run any amount of
    // the application's code.
    if (raise)
        raise_();
}

void RaiseRequests::drop(std::list<Client>::iterator client) {
    // The notifier may be the one whose signal is running: it is switched off
    // now and deleted on the next notice, never from inside its own.
    client->notifier->setEnabled(false);
    retired_.push_back(std::move(client->notifier));
    ::close(client->fd);
    clients_.erase(client);
}

} // namespace kelvaro::desktop
