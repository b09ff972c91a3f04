#pragma once

// The key tap's hand-over rules, with no platform access: which keys a tap
// types again, in what order, and when it must give the keyboards back. A tap
// backend only moves events and grabs; it feeds every key it reads from a held
// keyboard in here, asks the decider (the tap callback, on the main thread)
// the questions this hands out, and types again exactly the keys this resolves
// to pass. Time is the caller's clock in seconds (the run loop's now(), or a
// steady clock on a tap thread), so the rules run in virtual time in tests.
//
// The rules:
// - Order: keys are resolved strictly in the order they arrived; an answer to
//   a later key waits for every earlier one.
// - Pairs: a press passes when the decider passes it; a release passes exactly
//   when its press passed, whatever the decider says of the release, and a
//   release whose press the tap never saw (pressed before its keyboard was
//   held) passes, so no application is left with a key down or sees a release
//   without its press.
// - Answer time-out: when the oldest waiting key has had no answer for the
//   answer time-out, the keyboards are given back: wantsKeyboards() turns
//   false, and one ping is requested so that the decider can show it is back.
// - Keys met during a stall: at a give-back every waiting press is dropped, and
//   every waiting release follows its press's fate (passes only when its press
//   passed before). A key typed while the decider did not answer is never typed
//   late into whatever window has the focus by then.
// - Take again: once the decider answers the ping, the keyboards are wanted
//   again (while holding is on).
// - Standing aside: while the keyboards are not wanted (holding off, or given
//   back), a key still read from a held keyboard (its keys were down when it
//   was to be let go) is resolved at once by the pair rule, without a question.
// - Connection lost: when the connection that held the keyboards was cut from
//   outside, nothing that waits is ever typed, the keys typed again and still
//   down count as released (whoever cut the connection releases them), and the
//   keyboards stay given back until the decider answers a ping.

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kelvaro {

// A key event read from a keyboard the tap holds.
struct TappedKey {
    int device = 0; // the keyboard it came from
    int keyCode = 0;
    bool press = true;
    std::int64_t keyboardType = 0;
    bool operator==(const TappedKey&) const = default;
};

// A key to type again.
struct RetypedKey {
    int keyCode = 0;
    bool press = true;
    bool operator==(const RetypedKey&) const = default;
};

class TapHandover {
public:
    explicit TapHandover(double answerTimeout) : answerTimeout_(answerTimeout) {}

    // Whether the logic needs the keyboards held (the block is on, or a pairing
    // waits for a key). Off at first.
    void setHolding(bool holding) { holding_ = holding; }
    bool holding() const { return holding_; }
    // Whether the keyboards should be held now: holding, and not given back.
    bool wantsKeyboards() const { return holding_ && !givenBack_; }
    bool givenBack() const { return givenBack_; }

    // A key read from a held keyboard at time now.
    void keyArrived(const TappedKey& key, double now);

    // The waiting keys the decider has not been asked about yet, oldest first,
    // each with its sequence number; every key is handed out once.
    std::vector<std::pair<std::uint64_t, TappedKey>> takeQuestions();

    // The decider's answer; an answer for a key that no longer waits (dropped
    // at a give-back) is ignored.
    void answer(std::uint64_t sequence, bool pass);

    // Moves the clock on: gives the keyboards back when the oldest waiting key
    // has waited the answer time-out.
    void advance(double now);
    // The time at which advance must next run; infinity when nothing waits for
    // an answer.
    double nextDeadline() const;

    // The keys resolved to pass since the last call, in order.
    std::vector<RetypedKey> takeRetyped();
    // Key codes typed again and not yet released, with how often each is down.
    const std::map<int, int>& retypedDown() const { return retypedDown_; }

    // True once after each give-back: the decider is to be pinged.
    bool takePingRequest();
    // The decider answered a ping: the keyboards are wanted again while
    // holding is on. Ignored when nothing was given back.
    void pingAnswered();

    // The connection holding the keyboards was cut from outside.
    void connectionLost();

    // Keys waiting for an answer.
    std::size_t waiting() const { return waiting_.size(); }

    // Whether a press of this key passed and the tap has not seen its release:
    // a keyboard let go with such a key down still owes the tap that release.
    bool awaitsRelease(int device, int keyCode) const {
        const auto found = pressPassed_.find({device, keyCode});
        return found != pressPassed_.end() && found->second;
    }

private:
    struct Waiting {
        std::uint64_t sequence = 0;
        TappedKey key;
        double arrived = 0;
        bool asked = false;
        std::optional<bool> answer;
    };

    void resolveAnswered();
    void resolve(const TappedKey& key, bool decidedPass);
    void giveBack();

    double answerTimeout_;
    bool holding_ = false;
    bool givenBack_ = false;
    bool pingRequested_ = false;
    std::uint64_t nextSequence_ = 1;
    std::deque<Waiting> waiting_;
    // By (device, key code): whether the press the tap saw passed.
    std::map<std::pair<int, int>, bool> pressPassed_;
    std::map<int, int> retypedDown_;
    std::vector<RetypedKey> retyped_;
};

} // namespace kelvaro
