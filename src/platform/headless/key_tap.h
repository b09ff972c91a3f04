#pragma once

// Headless backend: the key-event tap.
// Implements: KeyTap with trust and creation a test can refuse; delivered key
// events go through every installed, enabled tap in order under the same
// hand-over rules as the desktop tap (TapHandover), on the virtual clock; every
// creation, trust check and delivery is recorded. As on the desktop, a tap is
// enabled when created, lasts as long as the logic holds it, and its mask says
// which events its callback is asked about: a key outside the mask passes the
// callback but still keeps to the rules (a release follows its press).
// Does not implement: a key that waits for its answer (callbacks answer at once).

#include "keyboard/tap_handover.h"
#include "platform/headless/run_loop.h"
#include "platform/key_tap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kelvaro::headless {

// Each tap keeps the same hand-over rules as the desktop tap, on the run
// loop's clock. Its callback is asked on the spot, so no key waits here and the
// answer time-out never runs out; the rules' timing is tested on TapHandover.
class HeadlessKeyTap : public KeyTap {
public:
    explicit HeadlessKeyTap(const VirtualRunLoop& clock) : clock_(clock) {}

    bool isProcessTrustedWithOptions(bool prompt) override;
    std::shared_ptr<EventTap> tapCreate(std::uint64_t eventsOfInterest,
                                        TapCallback callback) override;
    void addToMainRunLoop(const std::shared_ptr<EventTap>& tap) override;
    void tapEnable(const std::shared_ptr<EventTap>& tap, bool enable) override;
    void tapHoldKeyboards(const std::shared_ptr<EventTap>& tap, bool hold) override;

    // Sends a key event from the keyboard of that type through every installed,
    // enabled tap in order. A tap that holds the keyboards asks its callback (for
    // the types of its mask) and passes a release exactly when it passed the
    // press; one that holds none lets keys by unasked. True when the event came
    // through (passed), false when a tap swallowed it.
    bool deliver(int type, std::int64_t keyboardType, int keyCode = 0);
    // Whether the logic has an installed tap hold the keyboards.
    bool holdsKeyboards() const;

    struct Created {
        std::uint64_t mask;
    };
    struct Delivered {
        int type;
        std::int64_t keyboardType;
        bool passed;
        bool asked; // a tap's callback was asked about it
    };

    bool trusted = true;
    bool createSucceeds = true;
    int trustChecks = 0;
    std::vector<bool> promptFlags;
    std::vector<Created> created;
    std::vector<Delivered> delivered;

private:
    // The desktop tap's answer time-out.
    static constexpr double kAnswerTimeout = 3.0;

    struct Tap : EventTap {
        TapCallback callback;
        std::uint64_t mask;
        bool onRunLoop = false;
        bool enabled = true;
        TapHandover handover{kAnswerTimeout};
    };

    bool passThrough(Tap& tap, const KeyEvent& event, bool& asked);

    const VirtualRunLoop& clock_;
    // Each keyboard type stands for one keyboard.
    std::map<std::int64_t, int> devices_;
    // The logic owns its taps; one it lets go is gone.
    std::vector<std::weak_ptr<Tap>> taps_;
};

} // namespace kelvaro::headless
