#pragma once

// Desktop backend: the key-event tap on X11.
// Implements: X11KeyTap. A tap thread with its own X connection takes an
// XInput2 grab of every keyboard attached to a master, so that no application
// (nor a client holding a keyboard grab) sees its keys; each key-down and
// key-up is handed to the main thread's Qt event loop, where the tap callback
// decides; a key that passes is typed again through the core keyboard's XTEST
// device, which is never grabbed. Keys keep their order; a release always
// follows its press when the press passed, and is dropped when it did not; key
// repeats are not tapped (the re-typed key repeats by itself). A keyboard with
// keys held is taken only once they are all up, and let go only once they are
// all up, so no application is left with a key that never comes up; the keys
// are read from the server with the keyboard frozen, so the answer is exact,
// but a key event in the instant of that look (about one round trip to the
// server) is lost when the keyboard changes hands after it. Keyboards
// added later are taken at once, and the ones already taken stay so; one that
// another client grabs at that moment is taken about a second after it lets
// go. When the main thread leaves a key unanswered for answerTimeout, the tap
// thread passes every waiting key and lets every keyboard go; it takes them
// again once the main thread answers. When the process dies, the server ends
// its grabs.
// "Trusted" means: an X server with XInput 2.2 and XTEST. The tap cannot be
// created while another client holds a keyboard grab (a password prompt, a
// screen locker, another tap).
// Does not implement: the event's characters (KeyEvent::characters stays
// empty), events rewritten by the callback (only pass or swallow counts),
// floating keyboards (attached to no master, they reach no focused window),
// keys typed through the core keyboard's XTEST device by other programs (they
// pass untouched), the source device of a passed key (applications see the
// XTEST device), tap locations and placements other than the session's head.

#include "platform/services.h"

#include <chrono>

namespace kelvaro::desktop {

class X11KeyTap : public KeyTap {
public:
    explicit X11KeyTap(std::chrono::milliseconds answerTimeout = std::chrono::seconds(3));

    bool isProcessTrustedWithOptions(bool prompt) override;
    std::shared_ptr<EventTap> tapCreate(int location, int placement, int options,
                                        std::uint64_t eventsOfInterest, TapCallback callback,
                                        void* userInfo) override;
    void addToMainRunLoop(const std::shared_ptr<EventTap>& tap) override;
    void tapEnable(const std::shared_ptr<EventTap>& tap, bool enable) override;

private:
    std::chrono::milliseconds answerTimeout_;
};

} // namespace kelvaro::desktop
