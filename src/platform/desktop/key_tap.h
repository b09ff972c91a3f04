#pragma once

// Desktop backend: the key-event tap on X11.
// Implements: X11KeyTap. A tap thread with its own X connection takes an
// XInput2 grab of every keyboard attached to a master while the logic needs
// them held (the block is on, or a pairing waits), so that no application (nor
// a client holding a keyboard grab) sees their keys; with nothing to hold it
// grabs nothing, and no key waits for Kelvaro. Keyboards it no longer needs are
// let go together once they have rested half a second (two seconds at most),
// their keys passing at once meanwhile, so that typing keeps its order. Each key-down and key-up of
// a held keyboard is handed to the main thread's Qt event loop, where the tap callback decides; the
// rules of order, press and release pairs, the answer time-out and the give-back are TapHandover's
// (keyboard/tap_handover.h); a key that passes is typed again through the core keyboard's XTEST
// device, which is never grabbed. Key repeats are not tapped (the re-typed key repeats by itself).
// Keys bound to a modifier in the server's modifier mapping (Shift, Control, Caps Lock, ...) are
// not the callback's to decide: they pass in their turn without a question.
// A keyboard with keys held is taken only once they are all up, and let go only once they are all
// up, so no application is left with a key that never comes up; the keys are read from the server
// with the keyboard frozen, so the answer is exact, but a key event in the instant of that look
// (about one round trip to the server) is lost when the keyboard changes hands
// after it. Keyboards added later are taken at once, and the ones already
// taken stay so; one that another client grabs at that moment is taken about a
// second after it lets go. The thread reads at most 64 events before it types
// the keys already decided, so a flood cannot hold a release back.
// With a guardian, the tap thread tells it which connection holds keyboards,
// which keys it typed and has not released, and that it is alive; when the
// whole process stops, the guardian has the server drop the connection (the
// grabs end, the keys it had not handled are thrown away), and the tap thread
// connects again and takes the keyboards back once the main thread answers.
// When the process dies, the server ends its grabs and the guardian releases
// its typed keys.
// "Trusted" means: an X server with XInput 2.2 and XTEST. The tap cannot be
// created while another client holds a keyboard grab (a password prompt, a
// screen locker, another tap).
// Does not implement: the event's characters (KeyEvent::characters stays
// empty), floating keyboards (attached to no master, they reach no focused
// window), keys typed through the core keyboard's XTEST device by other
// programs (they pass untouched), the source device of a passed key
// (applications see the XTEST device).

#include "platform/error_sink.h"
#include "platform/key_tap.h"

#include <chrono>

namespace kelvaro::desktop {

class GuardianLink;

class X11KeyTap : public KeyTap {
public:
    // The guardian, when there is one, is told which connection holds the
    // keyboards and hears from the tap thread while it does. What the tap
    // thread meets (a keyboard another program holds, a give-back, a dropped
    // connection) is said on errors, from that thread.
    explicit X11KeyTap(std::chrono::milliseconds answerTimeout = std::chrono::seconds(3),
                       GuardianLink* guardian = nullptr, ErrorSink errors = writeErrorLine);

    bool isProcessTrustedWithOptions(bool prompt) override;
    std::shared_ptr<EventTap> tapCreate(std::uint64_t eventsOfInterest,
                                        TapCallback callback) override;
    void addToMainRunLoop(const std::shared_ptr<EventTap>& tap) override;
    void tapEnable(const std::shared_ptr<EventTap>& tap, bool enable) override;
    void tapHoldKeyboards(const std::shared_ptr<EventTap>& tap, bool hold) override;

private:
    std::chrono::milliseconds answerTimeout_;
    GuardianLink* guardian_;
    ErrorSink errors_;
};

} // namespace kelvaro::desktop
