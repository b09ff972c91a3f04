// The X11 key tap under load: a flood of key presses and releases on one
// keyboard, typed as fast as an XTEST client can send them while one busy
// process per core competes for the CPU, first straight to a window and then
// through the tap (its callback passes everything; with --swallow a second
// keyboard types along and the callback swallows its keys). What a key that
// passes must not suffer is a late release: the application sees the key held
// longer than it was, and repeating. So for each press and release pair this
// takes the gap between them at the window minus the gap at the typing side,
// which is what the path adds. The tap's decisions run on this process's Qt
// event loop, on the main thread; typing and measuring run on a second thread,
// and the window is read on a third that does nothing else. Needs Xvfb; starts
// its own. A load program, run by hand (--help); the defaults take about ten
// seconds on two cores. A flood outruns the tap: the X server queues what the
// tap has not read yet, which is the backlog a tap thread must not let hold a
// release back behind its press.

#include "platform/desktop/key_tap.h"
#include "keyboard/keyboard_identity.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/x_keyboards.h"
#include "desktop/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kProgram = "bench_key_tap_flood";
constexpr const char* kUsage =
    "usage: bench_key_tap_flood [--runs N] [--events N] [--batch N] [--no-hog] [--swallow]\n"
    "  --runs N    floods of each kind, without and through the tap (default 3)\n"
    "  --events N  key events per flood, presses and releases, even (default 100000)\n"
    "  --batch N   key events per write to the X server, each stamped when its write\n"
    "              returns (default 400, what one Xlib buffer holds; 1 to 400)\n"
    "  --no-hog    no busy processes beside the flood\n"
    "  --swallow   a second keyboard types a quarter as many keys, all swallowed by the tap\n";

struct Options {
    int runs = 3;
    long events = 100000;
    bool hog = true;
    bool swallow = false;
    int batch = 400;
};

std::optional<long> number(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Bad input gets one line on standard error and no run at all.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (argument == "--no-hog") {
            options.hog = false;
        } else if (argument == "--swallow") {
            options.swallow = true;
        } else if (argument == "--runs") {
            const long value = i + 1 < argc ? number(argv[++i]).value_or(0) : 0;
            if (value < 1 || value > 1000) {
                std::cerr << kProgram << ": --runs wants a number from 1 to 1000" << std::endl;
                return std::nullopt;
            }
            options.runs = static_cast<int>(value);
        } else if (argument == "--batch") {
            const long value = i + 1 < argc ? number(argv[++i]).value_or(0) : 0;
            if (value < 1 || value > 400) {
                std::cerr << kProgram << ": --batch wants a number from 1 to 400" << std::endl;
                return std::nullopt;
            }
            options.batch = static_cast<int>(value);
        } else if (argument == "--events") {
            const long value = i + 1 < argc ? number(argv[++i]).value_or(0) : 0;
            if (value < 2 || value % 2 != 0 || value > 10'000'000) {
                std::cerr << kProgram << ": --events wants an even number from 2 to 10000000"
                          << std::endl;
                return std::nullopt;
            }
            options.events = value;
        } else {
            std::cerr << kProgram << ": " << argument << " is not an option (see --help)"
                      << std::endl;
            return std::nullopt;
        }
    }
    return options;
}

// One busy process per core, at the priority everything else has, so that the
// tap thread, the main thread and the X server all wait for a core now and then.
// Processes rather than threads, so that the scheduler weighs them as other
// programs. They die with this process whatever way it ends.
class CpuHog {
public:
    explicit CpuHog(unsigned count) {
        const pid_t parent = getpid();
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(0);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~CpuHog() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    CpuHog(const CpuHog&) = delete;
    CpuHog& operator=(const CpuHog&) = delete;
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Letters only: they repeat when held, and no modifier or lock changes state
// between floods. Four keys are down at a time, each code comes back only after
// its release, so at the window the nth press of a code is the nth one typed.
constexpr std::array<int, 26> kFloodKeys = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40,
                                            41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58};
constexpr int kKeysDown = 4;
// The digit row, for the keyboard whose keys the callback swallows: one that
// reaches the window through the tap leaked.
constexpr std::array<int, 10> kSwallowedKeys = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr std::pair<std::uint32_t, std::uint32_t> kSwallowedIds = {0x04d9, 0x1603};
constexpr const char* kSwallowedName = "Swallowed Keyboard";

struct Setup {
    Display* driving = nullptr;   // the typing client
    Display* recording = nullptr; // the window's client, read only by the recorder
    int xiOpcode = 0;
    kelvaro::desktop::testing::Keyboard flood;
    kelvaro::desktop::testing::Keyboard swallowed;
    std::int64_t swallowedType = -1;
};

Setup setup;

bool decide(const kelvaro::KeyEvent& event) {
    return event.keyboardType != setup.swallowedType;
}

bool setUp(bool swallow) {
    setup.driving = XOpenDisplay(nullptr);
    setup.recording = XOpenDisplay(nullptr);
    int event = 0, error = 0;
    if (!setup.driving || !setup.recording ||
        !XQueryExtension(setup.recording, "XInputExtension", &setup.xiOpcode, &event, &error))
        return false;
    int major = 2, minor = 2;
    XIQueryVersion(setup.driving, &major, &minor);
    XIQueryVersion(setup.recording, &major, &minor);

    setup.flood = kelvaro::desktop::testing::addKeyboard(setup.driving, "Flood Keyboard");
    if (!setup.flood.opened)
        return false;
    std::vector<int> masters = {setup.flood.master};
    if (swallow) {
        setup.swallowed =
            kelvaro::desktop::testing::addKeyboard(setup.driving, kSwallowedName, kSwallowedIds);
        if (!setup.swallowed.opened)
            return false;
        masters.push_back(setup.swallowed.master);
        // The tap types a keyboard by its XTEST device's name and ids.
        setup.swallowedType =
            kelvaro::keyboardTypeFor({std::string(kSwallowedName) + " XTEST keyboard",
                                               kSwallowedIds.first, kSwallowedIds.second});
    }
    kelvaro::desktop::testing::openRecordingWindow(setup.recording, masters);
    return true;
}

struct Typed {
    int code = 0;
    bool press = true;
    bool swallowed = false; // typed on the keyboard whose keys are swallowed
};

// Pairs overlap: pair i is pressed, then pair i - 3 released. With --swallow
// the second keyboard types one pair for every four of the first, interleaved.
std::vector<Typed> script(long events, bool swallow) {
    const long pairs = events / 2;
    std::vector<Typed> typed;
    typed.reserve(static_cast<std::size_t>(events + (swallow ? events / 4 + 2 : 0)));
    const auto floodKey = [](long pair) { return kFloodKeys[pair % kFloodKeys.size()]; };
    const auto swallowedKey = [](long pair) {
        return kSwallowedKeys[(pair / 4) % kSwallowedKeys.size()];
    };
    for (long i = 0; i < pairs; ++i) {
        typed.push_back({floodKey(i), true});
        if (swallow && i % 4 == 0)
            typed.push_back({swallowedKey(i), true, true});
        if (i >= kKeysDown - 1)
            typed.push_back({floodKey(i - (kKeysDown - 1)), false});
        if (swallow && i % 4 == 2)
            typed.push_back({swallowedKey(i), false, true});
    }
    for (long i = std::max(0L, pairs - (kKeysDown - 1)); i < pairs; ++i)
        typed.push_back({floodKey(i), false});
    if (swallow && (pairs - 1) % 4 < 2)
        typed.push_back({swallowedKey(pairs - 1), false, true});
    return typed;
}

struct Arrival {
    Clock::time_point at;
    int code = 0;
    int master = 0;
    bool press = true;
    bool repeat = false;
};

bool isFloodKey(int code) {
    return std::find(kFloodKeys.begin(), kFloodKeys.end(), code) != kFloodKeys.end();
}

// Reads the window's connection on a thread of its own and stamps each key as
// it is taken off the connection.
class Recorder {
public:
    explicit Recorder(std::size_t expected) {
        arrivals_.reserve(expected + expected / 4);
        thread_ = std::thread([this] { run(); });
    }
    ~Recorder() { stop(); }

    // Presses and releases of flood keys so far, repeats left out.
    long floodKeys() const { return floodKeys_.load(); }
    Clock::time_point last() const { return Clock::time_point(Clock::duration(last_.load())); }
    const std::vector<Arrival>& stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        return arrivals_;
    }

private:
    void run() {
        Display* display = setup.recording;
        while (!stopping_) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                const auto now = Clock::now();
                if (e.type != GenericEvent || e.xcookie.extension != setup.xiOpcode ||
                    !XGetEventData(display, &e.xcookie))
                    continue;
                const auto* key = static_cast<const XIDeviceEvent*>(e.xcookie.data);
                const bool press = e.xcookie.evtype == XI_KeyPress;
                if (press || e.xcookie.evtype == XI_KeyRelease) {
                    const bool repeat = press && (key->flags & XIKeyRepeat);
                    arrivals_.push_back({now, key->detail, key->deviceid, press, repeat});
                    if (!repeat && isFloodKey(key->detail))
                        ++floodKeys_;
                    last_ = now.time_since_epoch().count();
                }
                XFreeEventData(display, &e.xcookie);
            }
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    std::vector<Arrival> arrivals_;
    std::atomic<long> floodKeys_{0};
    std::atomic<Clock::rep> last_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct Figures {
    long sent = 0;
    long received = 0;
    long repeats = 0;
    long unmatchedPairs = 0; // pairs of codes whose presses and releases did not line up
    long swallowedSent = 0;
    long swallowedSeen = 0;
    // Flood keys that came from the flood keyboard's own master: through the
    // tap, keys that went around it.
    long direct = 0;
    double median = 0, p99 = 0, worst = 0; // added gap, seconds
    // Where the worst pair's time went: typed to seen, of its press and of its
    // release. A late release alone is the path holding it back; a window that
    // sees nothing at all for as long is a stall of the whole path or machine.
    double worstPressLatency = 0, worstReleaseLatency = 0;
    double silence = 0; // longest time between two flood keys at the window
    double typing = 0;  // first key typed to last
    double seconds = 0; // first key typed to last key seen
    long lost() const { return sent - received; }
};

double rank(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return std::nan("");
    const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(index, 1, sorted.size()) - 1];
}

Figures analyse(const std::vector<Typed>& typed, const std::vector<Clock::time_point>& sentAt,
                const std::vector<Arrival>& arrivals) {
    Figures figures;
    struct Pair {
        Clock::time_point press, release;
    };
    std::array<std::vector<Pair>, 256> sentPairs, seenPairs;
    std::array<std::optional<Clock::time_point>, 256> down;
    std::array<bool, 256> broken{};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const Typed& key = typed[i];
        if (key.swallowed) {
            ++figures.swallowedSent;
            continue;
        }
        ++figures.sent;
        if (key.press)
            down[key.code] = sentAt[i];
        else
            sentPairs[key.code].push_back({*down[key.code], sentAt[i]});
    }
    down = {};
    for (const Arrival& arrival : arrivals) {
        const int code = arrival.code & 0xff;
        if (!isFloodKey(code)) {
            figures.swallowedSeen += arrival.repeat ? 0 : 1;
            continue;
        }
        if (arrival.repeat) {
            ++figures.repeats;
            continue;
        }
        ++figures.received;
        figures.direct += arrival.master == setup.flood.master ? 1 : 0;
        if (arrival.press == down[code].has_value())
            broken[code] = true;
        if (arrival.press) {
            down[code] = arrival.at;
        } else if (down[code]) {
            seenPairs[code].push_back({*down[code], arrival.at});
            down[code].reset();
        }
    }
    std::vector<double> added;
    added.reserve(static_cast<std::size_t>(figures.sent / 2));
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    for (int code : kFloodKeys) {
        if (broken[code] || seenPairs[code].size() != sentPairs[code].size()) {
            figures.unmatchedPairs += static_cast<long>(sentPairs[code].size());
            continue;
        }
        for (std::size_t i = 0; i < sentPairs[code].size(); ++i) {
            const Pair& seen = seenPairs[code][i];
            const Pair& sent = sentPairs[code][i];
            added.push_back(seconds((seen.release - seen.press) - (sent.release - sent.press)));
            if (added.size() == 1 || added.back() > figures.worst) {
                figures.worst = added.back();
                figures.worstPressLatency = seconds(seen.press - sent.press);
                figures.worstReleaseLatency = seconds(seen.release - sent.release);
            }
        }
    }
    std::sort(added.begin(), added.end());
    figures.median = rank(added, 0.5);
    figures.p99 = rank(added, 0.99);
    if (added.empty())
        figures.worst = std::nan("");
    std::optional<Clock::time_point> previous;
    for (const Arrival& arrival : arrivals) {
        if (arrival.repeat || !isFloodKey(arrival.code & 0xff))
            continue;
        if (previous)
            figures.silence = std::max(figures.silence, seconds(arrival.at - *previous));
        previous = arrival.at;
    }
    if (!sentAt.empty() && !arrivals.empty())
        figures.seconds =
            std::chrono::duration<double>(arrivals.back().at - sentAt.front()).count();
    if (!sentAt.empty())
        figures.typing = std::chrono::duration<double>(sentAt.back() - sentAt.front()).count();
    return figures;
}

// Types the whole script as fast as the connection takes it, a batch of keys
// to each write (the typing side's stamp is the write's), and waits for the
// window to see every flood key, or to see nothing more for longer than the
// tap's answer time-out.
Figures flood(const Options& options) {
    const std::vector<Typed> typed = script(options.events, options.swallow);
    std::vector<Clock::time_point> sentAt(typed.size());
    Recorder recorder(typed.size());
    std::size_t unflushed = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const Typed& key = typed[i];
        XTestFakeDeviceKeyEvent(
            setup.driving, key.swallowed ? setup.swallowed.opened : setup.flood.opened,
            static_cast<unsigned>(key.code), key.press, nullptr, 0, CurrentTime);
        if (i + 1 - unflushed < static_cast<std::size_t>(options.batch) && i + 1 != typed.size())
            continue;
        XFlush(setup.driving);
        std::fill(sentAt.begin() + static_cast<long>(unflushed),
                  sentAt.begin() + static_cast<long>(i + 1), Clock::now());
        unflushed = i + 1;
    }
    const long floodKeys = options.events;
    while (recorder.floodKeys() < floodKeys &&
           Clock::now() - std::max(recorder.last(), sentAt.back()) < 5s)
        std::this_thread::sleep_for(10ms);
    // Whatever straggles in (a leaked key, a repeat) still counts.
    std::this_thread::sleep_for(300ms);
    return analyse(typed, sentAt, recorder.stop());
}

std::optional<Figures> floodThroughTap(const Options& options) {
    // As Kelvaro makes it: a three-second answer time-out.
    kelvaro::desktop::X11KeyTap keyTap(std::chrono::seconds(3));
    auto tap = keyTap.tapCreate(3072, &decide);
    if (!tap)
        return std::nullopt;
    keyTap.addToMainRunLoop(tap);
    keyTap.tapEnable(tap, true);
    keyTap.tapHoldKeyboards(tap, true);
    return flood(options);
}

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds * 1e3);
    return text;
}

std::string describe(const Figures& f, bool tapped) {
    std::string line = std::to_string(f.sent) + " sent, " + std::to_string(f.received) +
                       " received, " + std::to_string(f.lost()) + " lost, " +
                       std::to_string(f.repeats) + " repeats, added gap median " +
                       milliseconds(f.median) + " p99 " + milliseconds(f.p99) + " worst " +
                       milliseconds(f.worst) + " ms";
    if (f.unmatchedPairs)
        line += " (" + std::to_string(f.unmatchedPairs) + " pairs unmatched)";
    if (!std::isnan(f.worst))
        line += " (its press seen +" + milliseconds(f.worstPressLatency) + ", release +" +
                milliseconds(f.worstReleaseLatency) + ")";
    line += ", window silent up to " + milliseconds(f.silence) + " ms";
    if (tapped && f.direct)
        line += ", " + std::to_string(f.direct) + " around the tap";
    if (f.swallowedSent)
        line += ", second keyboard " + std::to_string(f.swallowedSent) + " sent " +
                std::to_string(f.swallowedSeen) + " seen";
    char took[64];
    std::snprintf(took, sizeof took, ", typed in %.2f s, seen in %.2f s", f.typing, f.seconds);
    return line + took;
}

// A run whose keys could not be paired at all has no gaps; it counts in the
// totals instead.
double medianOf(std::vector<double> values) {
    std::erase_if(values, [](double value) { return std::isnan(value); });
    std::sort(values.begin(), values.end());
    return rank(values, 0.5);
}

std::string ratio(double tap, double without) {
    if (!(without > 0) || !(tap > 0))
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", tap / without);
    return text;
}

int measure(const Options& options, std::size_t hogs) {
    std::cout << kProgram << ": " << options.events << " events a flood, " << kKeysDown
              << " keys down at a time, "
              << (hogs ? std::to_string(hogs) + " busy processes" : std::string("no hog")) << " on "
              << std::thread::hardware_concurrency() << " cores"
              << (options.swallow ? ", a second keyboard swallowed" : "") << std::endl;
    std::vector<Figures> without, through;
    for (int run = 1; run <= options.runs; ++run) {
        without.push_back(flood(options));
        const auto tapped = floodThroughTap(options);
        if (!tapped) {
            std::cerr << kProgram << ": the key tap could not be created" << std::endl;
            return 1;
        }
        through.push_back(*tapped);
        std::cout << "run " << run << "  without tap: " << describe(without.back(), false)
                  << "  |  through tap: " << describe(through.back(), true) << std::endl;
    }
    const auto summary = [](const std::vector<Figures>& runs, auto field) {
        std::vector<double> values;
        for (const Figures& f : runs)
            values.push_back(static_cast<double>(field(f)));
        return medianOf(values);
    };
    const auto line = [&](const char* name, const std::vector<Figures>& runs) {
        std::cout << "  " << name << ": lost " << summary(runs, [](auto& f) { return f.lost(); })
                  << ", repeats " << summary(runs, [](auto& f) { return f.repeats; })
                  << ", added gap median "
                  << milliseconds(summary(runs, [](auto& f) { return f.median; })) << " p99 "
                  << milliseconds(summary(runs, [](auto& f) { return f.p99; })) << " worst "
                  << milliseconds(summary(runs, [](auto& f) { return f.worst; })) << " ms"
                  << std::endl;
    };
    std::cout << "medians over " << options.runs << " runs" << std::endl;
    line("without tap", without);
    line("through tap", through);
    // A single bad run hides behind a median.
    const auto total = [](const std::vector<Figures>& runs) {
        long lost = 0, repeats = 0;
        double worst = -std::numeric_limits<double>::infinity();
        for (const Figures& f : runs) {
            lost += f.lost();
            repeats += f.repeats;
            worst = std::max(worst, f.worst);
        }
        return std::to_string(lost) + " lost, " + std::to_string(repeats) + " repeats, worst " +
               milliseconds(worst) + " ms";
    };
    std::cout << "  all runs together: without tap " << total(without) << "; through tap "
              << total(through) << std::endl;
    std::cout << "  through tap / without: median "
              << ratio(summary(through, [](auto& f) { return f.median; }),
                       summary(without, [](auto& f) { return f.median; }))
              << ", p99 "
              << ratio(summary(through, [](auto& f) { return f.p99; }),
                       summary(without, [](auto& f) { return f.p99; }))
              << ", worst "
              << ratio(summary(through, [](auto& f) { return f.worst; }),
                       summary(without, [](auto& f) { return f.worst; }))
              << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options)
        return 2;
    kelvaro::desktop::testing::Xvfb server("640x480x24");
    if (!server.running()) {
        std::cerr << kProgram << ": Xvfb did not start" << std::endl;
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    if (!setUp(options->swallow)) {
        std::cerr << kProgram << ": no keyboard of its own or no recording window" << std::endl;
        return 1;
    }
    // Forked before any other thread exists.
    std::unique_ptr<CpuHog> hog;
    if (options->hog)
        hog = std::make_unique<CpuHog>(std::max(1u, std::thread::hardware_concurrency()));

    QCoreApplication application(argc, argv);
    int status = 1;
    std::thread measuring([&] {
        status = measure(*options, hog ? hog->size() : 0);
        QMetaObject::invokeMethod(
            &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    application.exec();
    measuring.join();
    return status;
}
