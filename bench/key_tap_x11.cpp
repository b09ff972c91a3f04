// What the X11 key tap adds to each key that passes: the time from a key press
// typed on a keyboard (an XTEST device of its own master) to its arrival in a
// client window, without a tap and through the tap with a callback that passes
// everything. The tap's decisions run on this process's Qt event loop, on the
// main thread; the measuring runs on a second thread. Needs Xvfb; starts its own.
// The "median_us" counter is the median over single keys.

#include "platform/desktop/key_tap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x_keyboards.h"
#include "desktop/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

Display* driving = nullptr;
Display* recording = nullptr;
int xiOpcode = 0;
XDevice* keyboard = nullptr;

constexpr int kKey = 38;

bool passEverything(const kelvaro::KeyEvent&) {
    return true;
}

// Waits for the window to receive the key press (or release) of kKey.
bool awaitKey(bool press) {
    const int wanted = press ? XI_KeyPress : XI_KeyRelease;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        while (XPending(recording)) {
            XEvent e;
            XNextEvent(recording, &e);
            if (e.type != GenericEvent || e.xcookie.extension != xiOpcode ||
                !XGetEventData(recording, &e.xcookie))
                continue;
            const bool match = e.xcookie.evtype == wanted &&
                               static_cast<const XIDeviceEvent*>(e.xcookie.data)->detail == kKey;
            XFreeEventData(recording, &e.xcookie);
            if (match)
                return true;
        }
        pollfd fd{ConnectionNumber(recording), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    return false;
}

void typeKeys(benchmark::State& state) {
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        XTestFakeDeviceKeyEvent(driving, keyboard, kKey, True, nullptr, 0, CurrentTime);
        XFlush(driving);
        if (!awaitKey(true)) {
            state.SkipWithError("the key never arrived");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        state.PauseTiming();
        XTestFakeDeviceKeyEvent(driving, keyboard, kKey, False, nullptr, 0, CurrentTime);
        XFlush(driving);
        awaitKey(false);
        state.ResumeTiming();
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
}

void BM_KeyWithoutTap(benchmark::State& state) {
    typeKeys(state);
}

void BM_KeyThroughTap(benchmark::State& state) {
    kelvaro::desktop::X11KeyTap keyTap;
    auto tap = keyTap.tapCreate(3072, &passEverything);
    if (!tap) {
        state.SkipWithError("no tap");
        return;
    }
    keyTap.addToMainRunLoop(tap);
    keyTap.tapEnable(tap, true);
    keyTap.tapHoldKeyboards(tap, true);
    typeKeys(state);
}

BENCHMARK(BM_KeyWithoutTap)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyThroughTap)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

bool setUpKeyboardAndWindow() {
    driving = XOpenDisplay(nullptr);
    recording = XOpenDisplay(nullptr);
    int event = 0, error = 0;
    if (!driving || !recording ||
        !XQueryExtension(recording, "XInputExtension", &xiOpcode, &event, &error))
        return false;
    int major = 2, minor = 2;
    XIQueryVersion(driving, &major, &minor);
    XIQueryVersion(recording, &major, &minor);

    const auto added = kelvaro::desktop::testing::addKeyboard(driving, "Bench Keyboard");
    keyboard = added.opened;
    if (!keyboard)
        return false;
    kelvaro::desktop::testing::openRecordingWindow(recording, {added.master});
    return true;
}

} // namespace

int main(int argc, char** argv) {
    kelvaro::desktop::testing::Xvfb server("640x480x24");
    if (!server.running()) {
        std::cerr << "bench_key_tap_x11: Xvfb did not start" << std::endl;
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    int status = 1;
    if (setUpKeyboardAndWindow()) {
        QCoreApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        std::thread measuring([&] {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            QMetaObject::invokeMethod(
                &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        status = application.exec();
        measuring.join();
    }
    return status;
}
