// sway's IPC socket: framing, RUN_COMMAND and its reply.
// Implements: SwayIpc and its pure framing helpers. Does not implement: events,
// other message types.

#include "platform/desktop/sway_ipc.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kelvaro::desktop {

namespace {

// The i3-ipc magic that opens every message in both directions; parseSwayIpcHeader refuses a reply
// whose first six bytes differ from it.
constexpr std::string_view kMagic = "i3-ipc";
// Six magic bytes plus two 32-bit fields, 14 bytes in all: the payload length starts at offset 6
// and the message type at offset 10.
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);
// sway answers a command at once; longer means it is stuck.
constexpr int kAnswerMs = 1000;
// A command's reply is a few dozen bytes; anything near this is not sway.
constexpr std::uint32_t kLargestReply = 1u << 20;

using Clock = std::chrono::steady_clock;

// Turns a deadline into a poll timeout; a deadline already passed gives 0, so poll only checks
// readiness and returns at once instead of waiting.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

// Length and type are copied byte for byte in the machine's byte order, as the header describes; a
// 20-byte command thus makes a 34-byte message.
std::string swayIpcMessage(std::uint32_t type, std::string_view payload) {
    std::string message(kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

// Reads the header only; the caller checks the length it reports against kLargestReply before
// receiving any payload.
std::optional<SwayIpcHeader> parseSwayIpcHeader(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    SwayIpcHeader header;
    std::memcpy(&header.length, bytes.data() + kMagic.size(), sizeof header.length);
    std::memcpy(&header.type, bytes.data() + kMagic.size() + sizeof header.length,
                sizeof header.type);
    return header;
}

bool swayCommandSucceeded(std::string_view reply) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is not an
    // array, so it counts as failure instead of throwing.
    const auto results = nlohmann::json::parse(reply, nullptr, false);
    // An empty array names no command, so it cannot count as success.
    if (!results.is_array() || results.empty())
        return false;
    // Sway gives one result per command; one result that is not an object, or whose "success" is
    // missing, not boolean or false, fails the whole reply.
    for (const auto& result : results) {
        if (!result.is_object())
            return false;
        const auto success = result.find("success");
        if (success == result.end() || !success->is_boolean() || !success->get<bool>())
            return false;
    }
    return true;
}

// On every failure below fd_ stays -1 and connected() is false; nothing is thrown.
SwayIpc::SwayIpc(const std::string& path) {
    std::string socketPath = path;
    if (socketPath.empty()) {
        const char* fromEnvironment = std::getenv("SWAYSOCK");
        socketPath = fromEnvironment ? fromEnvironment : "";
    }
    sockaddr_un address{};
    // sun_path must hold the path and its terminating NUL, so a path of sizeof sun_path bytes or
    // more is refused rather than cut short.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // SOCK_CLOEXEC keeps the socket out of any child process.
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    // A failed connect still leaves an open descriptor; disconnect closes it and sets fd_ back to
    // -1.
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        disconnect();
}

SwayIpc::~SwayIpc() {
    disconnect();
}

// Resetting fd_ lets the destructor call this again after a failed exchange without closing the
// same number twice.
void SwayIpc::disconnect() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

// Any failure closes the connection, so later calls return nothing at once rather than waiting
// again.
std::optional<std::string> SwayIpc::runCommand(std::string_view command) {
    if (!connected())
        return std::nullopt;
    std::string header;
    std::string reply;
    if (!sendAll(swayIpcMessage(kSwayRunCommand, command))) {
        disconnect();
        return std::nullopt;
    }
    if (!receive(header, kHeaderSize)) {
        disconnect();
        return std::nullopt;
    }
    const auto parsed = parseSwayIpcHeader(header);
    // The length is checked before receiving, so a corrupt header cannot make receive collect up
    // to four gigabytes.
    if (!parsed || parsed->type != kSwayRunCommand || parsed->length > kLargestReply ||
        !receive(reply, parsed->length)) {
        disconnect();
        return std::nullopt;
    }
    return reply;
}

// sendAll and receive each get their own one-second deadline, so a full exchange can wait up to
// about three seconds.
bool SwayIpc::sendAll(const std::string& bytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a sway that has gone must not end Kelvaro with SIGPIPE.
        const ssize_t n =
            send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        // MSG_DONTWAIT keeps send from blocking; a full socket buffer comes back as EAGAIN and is
        // waited for with poll.
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A poll that times out or fails falls through to return false.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd_, POLLOUT, 0};
            if (poll(&writable, 1, msLeft(deadline)) > 0)
                continue;
        }
        return false;
    }
    return true;
}

// Replaces what into held with exactly count bytes; a count of 0 returns true at once with into
// empty.
bool SwayIpc::receive(std::string& into, std::size_t count) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
    into.clear();
    char chunk[4096];
    while (into.size() < count) {
        pollfd readable{fd_, POLLIN, 0};
        const int ready = poll(&readable, 1, msLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Asks for no more than the bytes still missing, so whatever follows the message stays in
        // the socket: with count 14 and 10 already read, it asks for 4.
        const ssize_t n = recv(fd_, chunk, std::min(sizeof chunk, count - into.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // recv returning 0 means sway closed the socket.
        if (n <= 0)
            return false;
        into.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace kelvaro::desktop
