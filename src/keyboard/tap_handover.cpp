// The key tap's hand-over rules (see tap_handover.h).

#include "keyboard/tap_handover.h"

namespace kelvaro {

// Only with nothing queued does standing aside resolve at once; with older keys still waiting,
// even an unwanted key queues so that the order holds.
void TapHandover::keyArrived(const TappedKey& key, double now) {
    if (!wantsKeyboards() && waiting_.empty()) {
        // Standing aside: only the pair rule applies.
        resolve(key, true);
        return;
    }
    Waiting entry;
    // Numbers start at 1 and only grow, so answer() still finds its entry after older ones have
    // been popped.
    entry.sequence = nextSequence_++;
    entry.key = key;
    entry.arrived = now;
    // Behind a key that still waits, a key met while standing aside keeps its
    // place; it needs no question.
    if (!wantsKeyboards())
        entry.answer = true;
    waiting_.push_back(entry);
    resolveAnswered();
}

std::vector<std::pair<std::uint64_t, TappedKey>> TapHandover::takeQuestions() {
    std::vector<std::pair<std::uint64_t, TappedKey>> questions;
    for (auto& entry : waiting_) {
        // Keys given an answer on arrival are never handed out as questions.
        if (entry.asked || entry.answer)
            continue;
        entry.asked = true;
        questions.emplace_back(entry.sequence, entry.key);
    }
    return questions;
}

void TapHandover::answer(std::uint64_t sequence, bool pass) {
    for (auto& entry : waiting_) {
        if (entry.sequence != sequence)
            continue;
        // The first answer wins, so a late answer cannot undo the false that giveBack set.
        if (!entry.answer)
            entry.answer = pass;
        break;
    }
    resolveAnswered();
}

void TapHandover::advance(double now) {
    if (waiting_.empty() || now < nextDeadline())
        return;
    giveBack();
}

double TapHandover::nextDeadline() const {
    // Only the oldest key counts: the ones behind it arrived later.
    for (const auto& entry : waiting_)
        if (!entry.answer)
            return entry.arrived + answerTimeout_;
    return std::numeric_limits<double>::infinity();
}

std::vector<RetypedKey> TapHandover::takeRetyped() {
    return std::exchange(retyped_, {});
}

bool TapHandover::takePingRequest() {
    return std::exchange(pingRequested_, false);
}

void TapHandover::pingAnswered() {
    if (!givenBack_)
        return;
    givenBack_ = false;
    pingRequested_ = false;
}

void TapHandover::connectionLost() {
    // Clearing retypedDown_ counts every key typed again as released.
    waiting_.clear();
    pressPassed_.clear();
    retypedDown_.clear();
    retyped_.clear();
    if (!givenBack_) {
        givenBack_ = true;
        pingRequested_ = true;
    }
}

void TapHandover::resolveAnswered() {
    // Stops at the first unanswered entry; e.g. with keys 1 and 2 queued and only 2 answered,
    // nothing is typed until 1 is answered, then both go in order.
    while (!waiting_.empty() && waiting_.front().answer) {
        const Waiting entry = waiting_.front();
        waiting_.pop_front();
        resolve(entry.key, *entry.answer);
    }
}

void TapHandover::resolve(const TappedKey& key, bool decidedPass) {
    const std::pair id{key.device, key.keyCode};
    bool pass = decidedPass;
    if (key.press) {
        pressPassed_[id] = pass;
    } else {
        const auto found = pressPassed_.find(id);
        // A release takes its press's verdict and ignores decidedPass; a release with no recorded
        // press passes.
        pass = found == pressPassed_.end() || found->second;
        if (found != pressPassed_.end())
            pressPassed_.erase(found);
    }
    if (!pass)
        return;
    retyped_.push_back({key.keyCode, key.press});
    if (key.press) {
        // Counted per key code across devices, so the same key held on two keyboards needs two
        // releases before it leaves retypedDown_.
        ++retypedDown_[key.keyCode];
    } else if (auto down = retypedDown_.find(key.keyCode); down != retypedDown_.end()) {
        if (--down->second == 0)
            retypedDown_.erase(down);
    }
}

// Every waiting press is dropped; a waiting release follows its press.
void TapHandover::giveBack() {
    // Presses that already have an answer are also turned to false; a release's stored answer
    // matters only when its press was never seen, because resolve otherwise uses the press's
    // verdict.
    for (auto& entry : waiting_)
        if (!entry.answer || entry.key.press)
            entry.answer = false;
    resolveAnswered();
    // Only the first give-back raises a ping request; repeated time-outs while already given back
    // ask nothing more.
    if (!givenBack_) {
        givenBack_ = true;
        pingRequested_ = true;
    }
}

} // namespace kelvaro
