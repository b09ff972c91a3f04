// The key tap's hand-over rules, driven by scripts of key events, answers and
// clock moves in virtual time.

#include "keyboard/tap_handover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

namespace kelvaro {

// Keys print as +30 (press) and -30 (release) in failure messages.
static void PrintTo(const RetypedKey& key, std::ostream* out) {
    *out << (key.press ? '+' : '-') << key.keyCode;
}

namespace {

// Answer time-out passed to every tap below; deadlines in the cases are an arrival time plus this,
// e.g. 1.25 + 3 = 4.25.
constexpr double kTimeout = 3.0;

// One scripted event; run() reads only the fields its kind needs: Arrive uses t and key, Answer
// uses sequence and pass, Advance uses t, Hold uses hold, and Ping and Lost use none.
struct Step {
    // Each kind maps to exactly one TapHandover call in run().
    enum class Kind { Arrive, Answer, Advance, Ping, Lost, Hold };
    Kind kind = Kind::Arrive;
    double t = 0;
    // Built by down() and up() as {device, keyCode, press, 0}; left default for every other kind.
    TappedKey key;
    // The number answer() refers to, the one takeQuestions() paired with the key; as the cases
    // show, numbering does not restart after a give-back, a lost connection or standing aside, so
    // later answers in a script use the next number overall.
    std::uint64_t sequence = 0;
    bool pass = false;
    bool hold = false;
};

// A key read from keyboard `device` at time t. Only keys that wait for an
// answer take a sequence number, starting at 1.
Step down(double t, int keyCode, int device = 1) {
    // The fields after the key stay zero because an arrival carries no answer.
    return {Step::Kind::Arrive, t, {device, keyCode, true, 0}, 0, false, false};
}
Step up(double t, int keyCode, int device = 1) {
    return {Step::Kind::Arrive, t, {device, keyCode, false, 0}, 0, false, false};
}
// The time field is unused; a sequence no question was taken for is ignored, as the cases show.
Step pass(std::uint64_t sequence) {
    return {Step::Kind::Answer, 0, {}, sequence, true, false};
}
Step swallow(std::uint64_t sequence) {
    return {Step::Kind::Answer, 0, {}, sequence, false, false};
}
// Moves the tap's clock to the absolute time t, not by t, so at(3) after down(0, 30) lands exactly
// on that key's 3.0 deadline.
Step at(double t) {
    return {Step::Kind::Advance, t, {}, 0, false, false};
}
Step pingAnswered() {
    return {Step::Kind::Ping, 0, {}, 0, false, false};
}
Step connectionLost() {
    return {Step::Kind::Lost, 0, {}, 0, false, false};
}
// false makes keys pass without a question; true asks again but, as the cases show, does not undo
// a give-back.
Step holding(bool hold) {
    return {Step::Kind::Hold, 0, {}, 0, false, hold};
}

// Expected keys keep only the code and direction, so the expectations cannot tell which keyboard a
// retyped key came from.
RetypedKey D(int keyCode) {
    return {keyCode, true};
}
RetypedKey U(int keyCode) {
    return {keyCode, false};
}

// What run() records from one script, compared field by field by check().
struct Outcome {
    std::vector<RetypedKey> retyped; // every key typed again, in order
    std::vector<RetypedKey> asked;   // every key the decider was asked about, in order
    bool wantsKeyboards = true;      // at the end
    int pings = 0;                   // ping requests taken
    std::map<int, int> down;         // retypedDown() at the end
};

// The defaults describe a tap still holding, with no ping requested and no key left down.
Outcome expect(std::vector<RetypedKey> retyped, std::vector<RetypedKey> asked,
               bool wantsKeyboards = true, int pings = 0, std::map<int, int> down = {}) {
    return {std::move(retyped), std::move(asked), wantsKeyboards, pings, std::move(down)};
}

// what labels failures through SCOPED_TRACE.
struct Case {
    const char* what;
    std::vector<Step> script;
    Outcome expected;
};

// Runs a script on a tap that holds the keyboards from the start, taking the
// questions, the keys to type and the ping requests after every step as a
// backend would.
Outcome run(const std::vector<Step>& script) {
    // A fresh tap per script keeps cases from sharing state.
    TapHandover handover(kTimeout);
    // Every script starts holding, so standing-aside cases must switch it off with holding(false).
    handover.setHolding(true);
    Outcome outcome;
    for (const Step& step : script) {
        switch (step.kind) {
        case Step::Kind::Arrive:
            handover.keyArrived(step.key, step.t);
            break;
        case Step::Kind::Answer:
            handover.answer(step.sequence, step.pass);
            break;
        case Step::Kind::Advance:
            handover.advance(step.t);
            break;
        case Step::Kind::Ping:
            handover.pingAnswered();
            break;
        case Step::Kind::Lost:
            handover.connectionLost();
            break;
        case Step::Kind::Hold:
            handover.setHolding(step.hold);
            break;
        }
        // Draining after every step keeps asked and retyped in the order the tap produced them;
        // the sequence number is dropped, since the scripts write their answers by number by hand.
        for (const auto& [sequence, key] : handover.takeQuestions())
            outcome.asked.push_back({key.keyCode, key.press});
        for (const RetypedKey& key : handover.takeRetyped())
            outcome.retyped.push_back(key);
        // Counted at most once per step, so a count of 1 after many steps shows the tap asked only
        // once.
        if (handover.takePingRequest())
            ++outcome.pings;
    }
    // Read only after the last step, so a tap that gave the keyboards back and took them again
    // ends as true.
    outcome.wantsKeyboards = handover.wantsKeyboards();
    outcome.down = handover.retypedDown();
    return outcome;
}

// EXPECT rather than ASSERT, so every field of every case is compared even after a mismatch.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = run(c.script);
        EXPECT_EQ(got.retyped, c.expected.retyped);
        EXPECT_EQ(got.asked, c.expected.asked);
        EXPECT_EQ(got.wantsKeyboards, c.expected.wantsKeyboards);
        EXPECT_EQ(got.pings, c.expected.pings);
        EXPECT_EQ(got.down, c.expected.down);
    }
}

// The tap retypes strictly in arrival order: an answer to a later key is held until every earlier
// key is answered. In the out-of-order case nothing is typed until pass(1), then all three presses
// come at once and stay down; swallowing the earlier key lets the later one through. A second
// answer to a sequence keeps the first, and numbers never asked, 7 or 0 here, change nothing.
TEST(TapHandover, KeysAreTypedAgainInTheOrderTheyArrived) {
    check({
        {"answers in order",
         {down(0, 30), up(0.1, 30), pass(1), pass(2)},
         expect({D(30), U(30)}, {D(30), U(30)})},
        {"a later answer waits for the earlier key",
         {down(0, 30), down(0.1, 31), pass(2)},
         expect({}, {D(30), D(31)}, true, 0, {})},
        {"answers out of order",
         {down(0, 30), down(0.1, 31), down(0.2, 32), pass(3), pass(2), pass(1)},
         expect({D(30), D(31), D(32)}, {D(30), D(31), D(32)}, true, 0,
                {{30, 1}, {31, 1}, {32, 1}})},
        {"out of order, the earlier key swallowed",
         {down(0, 30), down(0.1, 31), pass(2), swallow(1)},
         expect({D(31)}, {D(30), D(31)}, true, 0, {{31, 1}})},
        {"a second answer to a key changes nothing",
         {down(0, 30), down(0.1, 31), swallow(2), pass(2), pass(1)},
         expect({D(30)}, {D(30), D(31)}, true, 0, {{30, 1}})},
        {"an answer for no key is ignored",
         {down(0, 30), pass(7), pass(0)},
         expect({}, {D(30)}, true, 0, {})},
    });
}

// A release is retyped exactly when its press was, whatever the decider answers for the release,
// and the pairing is per keyboard and key code. A release with no press seen on its keyboard is
// typed even when swallowed, which is the single U(30) in the keyboard 2 case. When both wait and
// the release is answered first, swallowing the press drops both.
TEST(TapHandover, AReleasePassesExactlyWhenItsPressDid) {
    check({
        {"swallowed press, release the decider passes",
         {down(0, 30), swallow(1), up(0.1, 30), pass(2)},
         expect({}, {D(30), U(30)})},
        {"passed press, release the decider swallows",
         {down(0, 30), pass(1), up(0.1, 30), swallow(2)},
         expect({D(30), U(30)}, {D(30), U(30)})},
        {"release of a press never seen, swallowed by the decider",
         {up(0, 30), swallow(1)},
         expect({U(30)}, {U(30)})},
        {"both waiting, answered release first",
         {down(0, 30), up(0.1, 30), pass(2), swallow(1)},
         expect({}, {D(30), U(30)})},
        {"the pair is per keyboard",
         {down(0, 30, 1), swallow(1), up(0.1, 30, 2), swallow(2), up(0.2, 30, 1), pass(3)},
         expect({U(30)}, {D(30), U(30), U(30)})},
        {"each press pairs with its own release",
         {down(0, 30), pass(1), up(0.1, 30), swallow(2), down(0.2, 30), swallow(3), up(0.3, 30),
          pass(4)},
         expect({D(30), U(30)}, {D(30), U(30), D(30), U(30)})},
    });
}

TEST(TapHandover, TheKeyboardsAreGivenBackAtTheAnswerTimeOut) {
    // 1.25 + 3 and 2 + 3 are exact in binary, so the boundary is exact too.
    const double justBefore = std::nextafter(4.25, 0.0);
    // The boundary is inclusive: the clock at justBefore keeps the keyboards and at 4.25 gives
    // them back with one ping request. Once the oldest key is answered the deadline becomes the
    // next waiting key's arrival plus the time-out, 2 + 3 = 5, while an answer to a key behind the
    // oldest, pass(2), leaves 4.25 in place. With nothing waiting, moving to 100 does nothing.
    check({
        {"just before the time-out",
         {down(1.25, 30), at(justBefore)},
         expect({}, {D(30)}, true, 0, {})},
        {"at the time-out", {down(1.25, 30), at(4.25)}, expect({}, {D(30)}, false, 1, {})},
        {"an answer in time keeps the keyboards",
         {down(1.25, 30), pass(1), at(10)},
         expect({D(30)}, {D(30)}, true, 0, {{30, 1}})},
        {"after an answer the next waiting key counts, from its own arrival",
         {down(0, 30), down(2, 31), pass(1), at(std::nextafter(5.0, 0.0))},
         expect({D(30)}, {D(30), D(31)}, true, 0, {{30, 1}})},
        {"the next waiting key at its time-out",
         {down(0, 30), down(2, 31), pass(1), at(5)},
         expect({D(30)}, {D(30), D(31)}, false, 1, {{30, 1}})},
        {"a key answered behind the oldest does not delay its time-out",
         {down(1.25, 30), down(2, 31), pass(2), at(4.25)},
         expect({}, {D(30), D(31)}, false, 1, {})},
        {"the clock moving on with nothing waiting",
         {down(0, 30), pass(1), at(100)},
         expect({D(30)}, {D(30)}, true, 0, {{30, 1}})},
    });
}

TEST(TapHandover, NextDeadlineIsTheOldestUnansweredKeysTimeOut) {
    TapHandover handover(kTimeout);
    handover.setHolding(true);
    // With nothing waiting the deadline is infinity rather than any finite time.
    EXPECT_EQ(handover.nextDeadline(), std::numeric_limits<double>::infinity());
    handover.keyArrived({1, 30, true, 0}, 1.25);
    handover.keyArrived({1, 31, true, 0}, 2);
    // The oldest unanswered key sets it: 1.25 + 3, not 2 + 3.
    EXPECT_EQ(handover.nextDeadline(), 4.25);
    handover.answer(1, true);
    // Passing key 1 moves it to key 2's arrival plus the time-out, 2 + 3 = 5.
    EXPECT_EQ(handover.nextDeadline(), 5);
    handover.answer(2, false);
    // Swallowing counts as an answer too, so the last answer empties the queue.
    EXPECT_EQ(handover.nextDeadline(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(handover.waiting(), 0u);
}

// At the time-out every waiting key is dropped, answered or not, and later answers are ignored;
// only a release whose press was already typed, or whose press was never seen, is still typed. A
// release of a swallowed press stays swallowed, and so does a release read after the stall whose
// press was dropped, which is not even asked about. In the fourth case key 31's deadline is 0.1 +
// 3 = 3.1, so at(4) fires it.
TEST(TapHandover, KeysMetDuringAStallAreNeverTypedLate) {
    check({
        {"a waiting press and its release are dropped",
         {down(0, 30), up(0.1, 30), at(3)},
         expect({}, {D(30), U(30)}, false, 1, {})},
        {"answers that come late are ignored",
         {down(0, 30), up(0.1, 30), at(3), pass(1), pass(2)},
         expect({}, {D(30), U(30)}, false, 1, {})},
        {"a press already answered behind the stalled key is dropped",
         {down(0, 30), down(0.1, 31), pass(2), at(3), pass(1)},
         expect({}, {D(30), D(31)}, false, 1, {})},
        {"the release of a press typed before the stall is typed",
         {down(0, 30), pass(1), down(0.1, 31), up(0.2, 30), at(4)},
         expect({D(30), U(30)}, {D(30), D(31), U(30)}, false, 1, {})},
        {"the release of a press never seen is typed",
         {up(0, 30), at(3)},
         expect({U(30)}, {U(30)}, false, 1, {})},
        {"the release of a swallowed press stays swallowed",
         {down(0, 30), swallow(1), down(0.1, 31), up(0.2, 30), at(4)},
         expect({}, {D(30), D(31), U(30)}, false, 1, {})},
        {"the release of a dropped press, read after the stall, stays swallowed",
         {down(0, 30), at(3), up(3.5, 30)},
         expect({}, {D(30)}, false, 1, {})},
    });
}

// Only pingAnswered() takes the keyboards again; a late key answer, a ping answer before any
// give-back, and switching holding off and on all leave them given back. A give-back asks one ping
// however far the clock runs, and while given back keys are typed at once without a question.
// Numbering carries on: once taken again key 31 is question 2, and a second stall counts a second
// ping.
TEST(TapHandover, TheKeyboardsAreTakenAgainOnlyWhenThePingIsAnswered) {
    check({
        {"the ping answered",
         {down(0, 30), at(3), pingAnswered()},
         expect({}, {D(30)}, true, 1, {})},
        {"a late key answer is not a ping answer",
         {down(0, 30), at(3), pass(1)},
         expect({}, {D(30)}, false, 1, {})},
        {"one ping for a give-back, however many keys waited and the clock moved",
         {down(0, 30), down(1, 31), up(2, 32), at(3), at(4), at(10)},
         expect({U(32)}, {D(30), D(31), U(32)}, false, 1, {})},
        {"given back, keys pass at once without a question",
         {down(0, 30), at(3), down(4, 31), up(4.1, 31), at(20)},
         expect({D(31), U(31)}, {D(30)}, false, 1, {})},
        {"taken again, keys are asked about again",
         {down(0, 30), at(3), pingAnswered(), down(4, 31), swallow(2)},
         expect({}, {D(30), D(31)}, true, 1, {})},
        {"a ping answer with nothing given back changes nothing",
         {pingAnswered(), down(0, 30), at(3)},
         expect({}, {D(30)}, false, 1, {})},
        {"a second stall asks for a second ping",
         {down(0, 30), at(3), pingAnswered(), down(4, 31), at(7), pingAnswered()},
         expect({}, {D(30), D(31)}, true, 2, {})},
        {"holding turned back on while given back waits for the ping",
         {down(0, 30), at(3), holding(false), holding(true)},
         expect({}, {D(30)}, false, 1, {})},
    });
}

// With holding off, keys are typed without a question and wantsKeyboards is false, but a release
// still follows the answer its press got while holding. A key arriving aside behind a waiting key
// keeps its place unasked and is typed once that key resolves; when it is swallowed, its later
// release is dropped too. Aside keys take no sequence number, so in the last case swallow(1)
// answers the release U(30), which is typed anyway because its press was.
TEST(TapHandover, StandingAsideKeysAreResolvedAtOnceByThePairRule) {
    check({
        {"not holding: keys pass, nothing asked",
         {holding(false), down(0, 30), up(0.1, 30), at(10)},
         expect({D(30), U(30)}, {}, false, 0, {})},
        {"a release whose press was swallowed while holding stays swallowed",
         {down(0, 30), swallow(1), holding(false), up(0.1, 30)},
         expect({}, {D(30)}, false, 0, {})},
        {"a release whose press passed while holding passes",
         {down(0, 30), pass(1), holding(false), up(0.1, 30)},
         expect({D(30), U(30)}, {D(30)}, false, 0, {})},
        {"behind a waiting key a key keeps its place, unasked",
         {down(0, 30), holding(false), down(0.1, 31), pass(1)},
         expect({D(30), D(31)}, {D(30)}, false, 0, {{30, 1}, {31, 1}})},
        {"behind a waiting key that is swallowed",
         {down(0, 30), holding(false), down(0.1, 31), up(0.2, 30), swallow(1)},
         expect({D(31)}, {D(30)}, false, 0, {{31, 1}})},
        {"holding again, keys are asked about",
         {holding(false), down(0, 30), holding(true), up(0.1, 30), swallow(1), down(0.2, 31)},
         expect({D(30), U(30)}, {U(30), D(31)}, true, 0, {})},
    });
}

// A lost connection drops every waiting key, ignores later answers, gives the keyboards back and
// counts one ping request unless already given back, even when not holding; no time-out or
// setHolding(true) takes them back, only pingAnswered(). In the first case the release of the
// typed press 30 is dropped too, and retypedDown ends empty. After a ping answer numbering
// continues, so 31 is question 2 and U(30) question 3, typed though swallowed.
TEST(TapHandover, NothingWaitingIsTypedOnceTheConnectionIsLost) {
    check({
        {"waiting keys are never typed, late answers ignored",
         {down(0, 30), pass(1), down(0.1, 31), up(0.2, 30), connectionLost(), pass(2), pass(3)},
         expect({D(30)}, {D(30), D(31), U(30)}, false, 1, {})},
        {"the keyboards stay given back past any time-out",
         {down(0, 30), connectionLost(), at(100), down(101, 31)},
         expect({D(31)}, {D(30)}, false, 1, {{31, 1}})},
        {"a ping answer takes the keyboards again",
         {down(0, 30), pass(1), connectionLost(), pingAnswered(), down(1, 31), up(1.1, 30),
          swallow(2), swallow(3)},
         expect({D(30), U(30)}, {D(30), D(31), U(30)}, true, 1, {})},
        {"lost while given back asks for no second ping",
         {down(0, 30), at(3), connectionLost()},
         expect({}, {D(30)}, false, 1, {})},
        {"lost while not holding",
         {holding(false), down(0, 30), connectionLost(), holding(true)},
         expect({D(30)}, {}, false, 1, {})},
    });
}

// retypedDown maps a key code to how many retyped presses of it are not yet released, across all
// keyboards: presses of 30 on keyboards 1 and 2 count 2, and keyboard 1's release leaves 1. A
// release of a press never seen leaves the count untouched, and keys typed while standing aside
// count like answered ones.
TEST(TapHandover, RetypedDownCountsKeysTypedAndNotReleased) {
    check({
        {"a passed press is down until its release",
         {down(0, 30), pass(1), down(0.1, 31), pass(2), up(0.2, 31), pass(3)},
         expect({D(30), D(31), U(31)}, {D(30), D(31), U(31)}, true, 0, {{30, 1}})},
        {"the same key on two keyboards counts twice",
         {down(0, 30, 1), pass(1), down(0.1, 30, 2), pass(2), up(0.2, 30, 1), pass(3)},
         expect({D(30), D(30), U(30)}, {D(30), D(30), U(30)}, true, 0, {{30, 1}})},
        {"a swallowed press is not down",
         {down(0, 30), swallow(1)},
         expect({}, {D(30)}, true, 0, {})},
        {"a release of a press never seen counts nothing",
         {up(0, 30), pass(1), down(0.1, 31), pass(2)},
         expect({U(30), D(31)}, {U(30), D(31)}, true, 0, {{31, 1}})},
        {"keys typed while standing aside count",
         {holding(false), down(0, 30), down(0.1, 31), up(0.2, 30)},
         expect({D(30), D(31), U(30)}, {}, false, 0, {{31, 1}})},
    });
}

// A keyboard let go with a passed key still down owes the tap that key's
// release (the X11 tap catches it raw); a swallowed or released key does not.
TEST(TapHandover, OnlyAPassedKeyStillDownAwaitsItsRelease) {
    TapHandover handover(kTimeout);
    handover.setHolding(true);
    handover.keyArrived({1, 30, true, 0}, 0);
    // The same key code on a second keyboard, so the two presses of 30 are tracked apart.
    handover.keyArrived({1, 31, true, 0}, 0);
    handover.keyArrived({2, 30, true, 0}, 0);
    // Each question is answered from the drained list: both presses of 30 pass and 31 is
    // swallowed.
    for (const auto& [sequence, key] : handover.takeQuestions())
        handover.answer(sequence, key.keyCode == 30);
    EXPECT_TRUE(handover.awaitsRelease(1, 30));
    EXPECT_TRUE(handover.awaitsRelease(2, 30));
    EXPECT_FALSE(handover.awaitsRelease(1, 31)); // swallowed
    EXPECT_FALSE(handover.awaitsRelease(3, 30)); // never seen

    // Standing aside lets the release through at once by the pair rule, with no question to
    // answer.
    handover.setHolding(false);
    handover.keyArrived({1, 30, false, 0}, 1);
    // Its release has been seen, so only keyboard 2 still owes one.
    EXPECT_FALSE(handover.awaitsRelease(1, 30));
    EXPECT_TRUE(handover.awaitsRelease(2, 30));
    // Nothing drained the list earlier, so this holds everything retyped since the start: the two
    // passed presses, then keyboard 1's release.
    EXPECT_EQ(handover.takeRetyped(),
              (std::vector<RetypedKey>{{30, true}, {30, true}, {30, false}}));
}

} // namespace
} // namespace kelvaro
