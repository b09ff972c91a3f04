#pragma once

// The keyboard event tap: key events of every keyboard, each passed on or
// swallowed by the tap's callback. Calls are made on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvaro {

constexpr int kEventTypeKeyDown = 10;
constexpr int kEventTypeKeyUp = 11;
constexpr int kEventFieldKeyboardType = 10;

struct KeyEvent {
    int type = kEventTypeKeyDown;
    std::int64_t keyboardType = 0;
    int keyCode = 0;
    std::string characters;

    std::int64_t integerValueField(int field) const {
        return field == kEventFieldKeyboardType ? keyboardType : 0;
    }
};

// Decides one key event: true passes it on, false swallows it.
using TapCallback = std::function<bool(const KeyEvent& event)>;

class EventTap {
public:
    virtual ~EventTap() = default;
};

class KeyTap {
public:
    virtual ~KeyTap() = default;
    // Whether this process may tap key events; with prompt, the platform asks
    // the user for the permission when it is missing.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;
    // A tap of the whole login, ahead of every application, for the event
    // types whose bits (1 << type) are set. Null when it cannot be created.
    virtual std::shared_ptr<EventTap> tapCreate(std::uint64_t eventsOfInterest,
                                                TapCallback callback) = 0;
    // Adds the tap's source to the main run loop in the common modes.
    virtual void addToMainRunLoop(const std::shared_ptr<EventTap>& tap) = 0;
    virtual void tapEnable(const std::shared_ptr<EventTap>& tap, bool enable) = 0;
    // Whether the tap must hold the keyboards: while the block is on or a
    // pairing waits for a key. A tap that holds none sees no key, so nothing it
    // does can delay one; it stays installed all the same. Off at creation.
    virtual void tapHoldKeyboards(const std::shared_ptr<EventTap>& tap, bool hold) = 0;
};

} // namespace kelvaro
