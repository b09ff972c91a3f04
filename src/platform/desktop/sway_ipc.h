#pragma once

// A client of sway's IPC socket, for what X11 cannot reach on sway.
// Implements: the i3-ipc framing ("i3-ipc", then the payload length and the
// message type as 32-bit numbers in the machine's byte order, then the
// payload), RUN_COMMAND with sway's reply read back, a connection to the socket
// named by $SWAYSOCK. Every exchange waits a bounded time, so a sway that hangs
// holds the main thread up for at most that long.
// Does not implement: event subscriptions, message types other than
// RUN_COMMAND, reconnecting to a restarted sway (it has a new socket).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::desktop {

constexpr std::uint32_t kSwayRunCommand = 0;

// One message as it goes on the wire.
std::string swayIpcMessage(std::uint32_t type, std::string_view payload);

// The length and type of a reply from its 14-byte header; nothing when the
// magic is wrong or fewer bytes are given.
struct SwayIpcHeader {
    std::uint32_t length = 0;
    std::uint32_t type = 0;
};
std::optional<SwayIpcHeader> parseSwayIpcHeader(std::string_view bytes);

// Whether a RUN_COMMAND reply says that every command in it succeeded; a
// reply that is not sway's JSON array of results counts as failure.
bool swayCommandSucceeded(std::string_view reply);

class SwayIpc {
public:
    // Connects to the socket at path, or at $SWAYSOCK when path is empty.
    // Unconnected when there is neither, or nothing listens there.
    explicit SwayIpc(const std::string& path = {});
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Runs one command; sway's reply, or nothing when the socket failed or sway
    // did not answer in time (the connection is then closed).
    std::optional<std::string> runCommand(std::string_view command);

private:
    bool sendAll(const std::string& bytes);
    bool receive(std::string& into, std::size_t count);
    void disconnect();

    int fd_ = -1;
};

} // namespace kelvaro::desktop
