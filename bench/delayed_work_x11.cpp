// How late delayed work runs on the desktop run loop: the display correction
// that follows a display notice or a wake is asyncAfter(2.0). Reported as
// late_us, the time past the 2.0 s at which the block ran, per repetition (the
// medians are the ones to read). The baseline schedules the same Qt timer the
// way the run loop once did: a deadline from the clock, read back against the
// clock again and rounded up to the millisecond.
//   xvfb-run -s "-noreset -screen 0 1920x1080x24" bench/bench_delayed_work_x11
// (or QT_QPA_PLATFORM=offscreen: only Qt's event loop is used).

#include "platform/desktop/run_loop.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace {

constexpr double kDelay = 2.0;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_delayed_work_x11";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class Schedule> void measure(benchmark::State& state, Schedule schedule) {
    application();
    double late = 0;
    for (auto _ : state) {
        bool ran = false;
        const double start = seconds();
        double at = 0;
        schedule([&] {
            at = seconds();
            ran = true;
        });
        while (!ran)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        late = at - start - kDelay;
        state.SetIterationTime(at - start);
    }
    state.counters["late_us"] = late * 1e6;
}

void runLoopAsyncAfter(benchmark::State& state) {
    kelvaro::desktop::QtRunLoop loop;
    measure(state, [&](std::function<void()> block) { loop.asyncAfter(kDelay, std::move(block)); });
}
BENCHMARK(runLoopAsyncAfter)
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void twoClockReadsRoundedUp(benchmark::State& state) {
    QObject context;
    measure(state, [&](std::function<void()> block) {
        const double deadline = seconds() + kDelay;
        const int ms = static_cast<int>(std::ceil((deadline - seconds()) * 1000.0));
        QTimer::singleShot(ms, Qt::PreciseTimer, &context, std::move(block));
    });
}
BENCHMARK(twoClockReadsRoundedUp)
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
