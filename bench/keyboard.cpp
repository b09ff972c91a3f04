// The cost of one key decision in the event tap: the callback runs for every
// key-down and key-up of the login before applications see it. Measured with
// the block on and a keyboard paired, through the in-memory preference store
// filled as a launch leaves it, next to an empty loop and a bare map lookup of
// the same key in the same store contents.
//
// Run: bench_keyboard --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "app/app_delegate.h"
#include "platform/headless/platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <utility>

namespace kelvaro {
namespace {

// Keeps the callback the app installs so that the benchmark can call it the
// way the platform does, without the headless delivery log growing per event.
class CapturingKeyTap : public headless::HeadlessKeyTap {
public:
    using HeadlessKeyTap::HeadlessKeyTap;
    std::shared_ptr<EventTap> tapCreate(std::uint64_t eventsOfInterest, TapCallback cb) override {
        callback = cb;
        return HeadlessKeyTap::tapCreate(eventsOfInterest, std::move(cb));
    }
    TapCallback callback;
};

constexpr std::int64_t kPairedType = 40;

// A launched app with the block on and keyboard type 40 paired.
struct LockedApp {
    LockedApp() {
        app.applicationDidFinishLaunching();
        app.lockCheckbox->performClick();
        app.pairBtn->performClick();
        KeyEvent press{kEventTypeKeyDown, kPairedType, 0, {}};
        tap.callback(press);
        hp.runLoop.drainMainQueue();
        if (!app.lockCheckbox->isOn() ||
            hp.defaults.stringForKey("AllowedKBID") != std::to_string(kPairedType)) {
            std::cerr << "bench_keyboard: the block or the pairing did not take\n";
            std::abort();
        }
    }

    bool decide(const KeyEvent& event) { return tap.callback(event); }

    headless::HeadlessPlatform hp;
    CapturingKeyTap tap{hp.runLoop};
    Platform p{
        hp.runLoop, hp.defaults,  hp.display,    hp.pointer,   hp.screens,        tap,
        hp.hid,     hp.workspace, hp.loginItems, hp.processes, hp.standardOutput, hp.application};
    AppDelegate app{p};
};

LockedApp& lockedApp() {
    static LockedApp instance;
    return instance;
}

void BM_EmptyLoop(benchmark::State& state) {
    std::int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        ++n;
    }
}
BENCHMARK(BM_EmptyLoop);

void BM_StoreMapLookup(benchmark::State& state) {
    const PropertyDictionary copy = lockedApp().hp.defaults.values();
    const std::string key = "AllowedKBID";
    for (auto _ : state) {
        auto it = copy.find(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_StoreMapLookup);

// The paired keyboard: read, parse, pass.
void BM_TapDecisionPairedPasses(benchmark::State& state) {
    LockedApp& locked = lockedApp();
    KeyEvent event{kEventTypeKeyDown, kPairedType, 0, {}};
    for (auto _ : state) {
        bool result = locked.decide(event);
        benchmark::DoNotOptimize(result);
    }
    if (!locked.decide(event))
        state.SkipWithError("the paired keyboard was swallowed");
}
BENCHMARK(BM_TapDecisionPairedPasses);

// Any other keyboard: read, parse, swallow.
void BM_TapDecisionOtherSwallowed(benchmark::State& state) {
    LockedApp& locked = lockedApp();
    KeyEvent event{kEventTypeKeyUp, 60, 0, {}};
    for (auto _ : state) {
        bool result = locked.decide(event);
        benchmark::DoNotOptimize(result);
    }
    if (locked.decide(event))
        state.SkipWithError("another keyboard passed");
}
BENCHMARK(BM_TapDecisionOtherSwallowed);

} // namespace
} // namespace kelvaro

BENCHMARK_MAIN();
