// Applying one correction to the display: Kelvaro's display service against a
// one-shot run of an established gamma tool (redshift -O) on the same server.
// Needs an X server with RandR gamma, e.g.
//   xvfb-run -s "-noreset -screen 0 1920x1080x24" bench/bench_display_gamma_x11

#include "platform/desktop/display.h"
#include "platform/desktop/process_runner.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using kelvaro::desktop::X11Display;

// The whole call as the logic makes it: main display lookup, ramp maths, set, sync.
void setDisplayTransferByFormula(benchmark::State& state) {
    X11Display display;
    if (!display.available()) {
        state.SkipWithError("no X server with RandR gamma");
        return;
    }
    bool warm = false;
    for (auto _ : state) {
        const float blue = warm ? 0.7f : 0.85f;
        benchmark::DoNotOptimize(display.setDisplayTransferByFormula(display.mainDisplayID(), 0, 1,
                                                                     1, 0, 0.9f, 1, 0, blue, 1));
        warm = !warm;
    }
    display.restoreColorSyncSettings();
}
BENCHMARK(setDisplayTransferByFormula)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The established tool applies a correction by starting, reading its
// configuration, setting the ramps and exiting.
void redshiftOneShot(benchmark::State& state) {
    const char* redshift = "/usr/bin/redshift";
    if (!std::filesystem::exists(redshift)) {
        state.SkipWithError("redshift is not installed");
        return;
    }
    for (auto _ : state) {
        auto output = kelvaro::desktop::runProgram(
            redshift, {"-P", "-O", "4500", "-m", "randr", "-c", "/dev/null"});
        if (!output) {
            state.SkipWithError("redshift could not be started");
            return;
        }
    }
}
BENCHMARK(redshiftOneShot)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
