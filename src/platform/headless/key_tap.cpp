/*
 * Simulates the key-event tap. Trust checks and creations are logged, and each tap's run-loop,
 * enabled and holding state is set on its own Tap type. deliver() sends one event through the live
 * taps in creation order. Presses and releases go through each tap's TapHandover on the virtual
 * clock, which raises questions for the callback and reports which keys pass. Other event types
 * ask the callback directly when the mask has their bit. The first tap that swallows an event
 * stops it.
 */
#include "platform/headless/key_tap.h"

#include <algorithm>
#include <utility>

namespace kelvaro::headless {

bool HeadlessKeyTap::isProcessTrustedWithOptions(bool prompt) {
    ++trustChecks;
    promptFlags.push_back(prompt);
    return trusted;
}

std::shared_ptr<EventTap> HeadlessKeyTap::tapCreate(std::uint64_t eventsOfInterest,
                                                    TapCallback callback) {
    created.push_back({eventsOfInterest});
    if (!createSucceeds)
        return nullptr;
    auto tap = std::make_shared<Tap>();
    tap->callback = std::move(callback);
    tap->mask = eventsOfInterest;
    taps_.push_back(tap);
    return tap;
}

void HeadlessKeyTap::addToMainRunLoop(const std::shared_ptr<EventTap>& tap) {
    // Precondition: the tap must come from this object's tapCreate, because the static_cast treats
    // it as a Tap.
    static_cast<Tap&>(*tap).onRunLoop = true;
}

void HeadlessKeyTap::tapEnable(const std::shared_ptr<EventTap>& tap, bool enable) {
    static_cast<Tap&>(*tap).enabled = enable;
}

void HeadlessKeyTap::tapHoldKeyboards(const std::shared_ptr<EventTap>& tap, bool hold) {
    static_cast<Tap&>(*tap).handover.setHolding(hold);
}

bool HeadlessKeyTap::holdsKeyboards() const {
    return std::any_of(taps_.begin(), taps_.end(), [](const auto& held) {
        const auto tap = held.lock();
        return tap && tap->handover.holding();
    });
}

bool HeadlessKeyTap::deliver(int type, std::int64_t keyboardType, int keyCode) {
    KeyEvent event{type, keyboardType, keyCode, {}};
    const bool key = type == kEventTypeKeyDown || type == kEventTypeKeyUp;
    bool passed = true;
    bool asked = false;
    // Taps the logic has let go are dropped before delivery, so the loop below sees only live
    // ones.
    std::erase_if(taps_, [](const auto& tap) { return tap.expired(); });
    for (const auto& held : taps_) {
        const auto tap = held.lock();
        // A tap not yet on the run loop, or one that is disabled, neither sees nor blocks the
        // event.
        if (!tap || !tap->onRunLoop || !tap->enabled)
            continue;
        if (key) {
            passed = passThrough(*tap, event, asked);
        } else if (tap->mask & (std::uint64_t{1} << type)) {
            asked = true;
            passed = tap->callback(event);
        }
        if (!passed)
            break;
    }
    delivered.push_back({type, keyboardType, passed, asked});
    return passed;
}

// A tap that holds no keyboard still runs the key through its rules: a release
// whose press it swallowed while holding stays swallowed, as the desktop tap
// keeps a keyboard until the keys it saw go down come up.
bool HeadlessKeyTap::passThrough(Tap& tap, const KeyEvent& event, bool& asked) {
    // Each new keyboard type gets the next device number: the first type seen is 1 and a second
    // distinct type is 2.
    const int device =
        devices_.try_emplace(event.keyboardType, static_cast<int>(devices_.size()) + 1)
            .first->second;
    const bool press = event.type == kEventTypeKeyDown;
    tap.handover.keyArrived({device, event.keyCode, press, event.keyboardType}, clock_.now());
    // Questions are answered on the spot, so the hand-over never waits for its time-out.
    for (const auto& [sequence, key] : tap.handover.takeQuestions()) {
        KeyEvent question{
            key.press ? kEventTypeKeyDown : kEventTypeKeyUp, key.keyboardType, key.keyCode, {}};
        bool pass = true;
        // A question outside the mask passes without asking the callback.
        if (tap.mask & (std::uint64_t{1} << question.type)) {
            asked = true;
            pass = tap.callback(question);
        }
        tap.handover.answer(sequence, pass);
    }
    const auto retyped = tap.handover.takeRetyped();
    // The event passes only if the hand-over retyped this same key in the same direction.
    return std::find(retyped.begin(), retyped.end(), RetypedKey{event.keyCode, press}) !=
           retyped.end();
}

} // namespace kelvaro::headless
