// The display transfer formula through the wlroots gamma-control protocol,
// against a stand-in compositor (kelvaro_gamma_compositor) that records every
// ramp it receives and every control that goes away. The ramps must be the
// RandR method's for the same formula, entry by entry, and the compositor must
// get its own ramps back however the holder ends.

#include "platform/desktop/display.h"
#include "color/gamma_ramp.h"
#include "platform/desktop/wayland_gamma.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/child_process.h"
#include "desktop/headless_sway.h"
#include "desktop/x_server.h"

namespace kelvaro::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Formula = std::array<float, 9>;

// Ended at the end by SIGKILL: the compositor and the drivers need no goodbye.
class Process : public kelvaro::testing::ChildProcess {
public:
    explicit Process(std::vector<std::string> argv, const Environment& environment = {})
        : ChildProcess(std::move(argv), environment, SIGKILL) {}
};

struct ReceivedRamps {
    std::vector<std::uint16_t> red, green, blue;
};

// The stand-in compositor on a socket in a runtime folder of its own.
class Compositor {
public:
    explicit Compositor(int gammaSize = 256) {
        char folder[] = "/tmp/kelvaro-wayland-test-XXXXXX";
        if (!mkdtemp(folder))
            return;
        runtime_ = folder;
        record_ = runtime_ / "record";
        process_.emplace(std::vector<std::string>{KELVARO_GAMMA_COMPOSITOR, "wayland-test",
                                                  record_.string(), std::to_string(gammaSize)},
                         std::vector<std::pair<std::string, std::string>>{
                             {"XDG_RUNTIME_DIR", runtime_.string()}});
        const auto deadline = Clock::now() + 20s;
        while (!std::filesystem::exists(socket()) && Clock::now() < deadline)
            usleep(10000);
    }
    ~Compositor() {
        process_.reset();
        if (!runtime_.empty())
            std::filesystem::remove_all(runtime_);
    }
    bool running() const { return std::filesystem::exists(socket()); }
    // Absolute, so clients need no XDG_RUNTIME_DIR of their own.
    std::string socket() const { return (runtime_ / "wayland-test").string(); }

    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }
    int count(const std::string& word) const {
        int n = 0;
        for (const auto& line : lines())
            n += line == word || line.rfind(word + " ", 0) == 0;
        return n;
    }
    // Waits until the record holds that many lines starting with word.
    bool waitFor(const std::string& word, int times = 1) const {
        const auto deadline = Clock::now() + 20s;
        while (count(word) < times) {
            if (Clock::now() > deadline)
                return false;
            usleep(5000);
        }
        return true;
    }
    std::optional<ReceivedRamps> lastRamps() const {
        std::optional<ReceivedRamps> found;
        for (const auto& line : lines()) {
            if (line.rfind("ramps ", 0) != 0)
                continue;
            std::istringstream in(line.substr(6));
            std::size_t size = 0;
            in >> size;
            ReceivedRamps ramps;
            for (auto* channel : {&ramps.red, &ramps.green, &ramps.blue}) {
                channel->resize(size);
                for (auto& value : *channel)
                    in >> value;
            }
            found = ramps;
        }
        return found;
    }

private:
    std::filesystem::path runtime_;
    std::filesystem::path record_;
    std::optional<Process> process_;
};

int applyFormula(Display& display, const Formula& f) {
    return display.setDisplayTransferByFormula(display.mainDisplayID(), f[0], f[1], f[2], f[3],
                                               f[4], f[5], f[6], f[7], f[8]);
}

std::vector<std::string> driverCommand(const Compositor& compositor, const Formula& f) {
    std::vector<std::string> command{KELVARO_WAYLAND_GAMMA_DRIVER, compositor.socket()};
    for (const float value : f)
        command.push_back(std::to_string(value));
    return command;
}

TEST(WaylandGamma, RampsAreTheRandrMethodsEntryByEntry) {
    Compositor compositor;
    ASSERT_TRUE(compositor.running());
    WaylandGammaDisplay wayland(compositor.socket());
    ASSERT_TRUE(wayland.available());
    ASSERT_EQ(wayland.gammaSize(), 256);
    ASSERT_NE(wayland.mainDisplayID(), 0u);

    // What the RandR method puts on a real X server, when one can be had here;
    // the shared ramp computation at the same size otherwise.
    testing::XServer xserver;
    std::unique_ptr<X11Display> randr;
    if (xserver.running())
        randr = std::make_unique<X11Display>();
    testing::OtherClient reader;

    const Formula formulas[] = {
        {0, 1, 1, 0, 1, 1, 0, 1, 1},             // the display's own
        {0, 1, 1, 0, 0.8255f, 1, 0, 0.6456f, 1}, // warm white
        {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1},    // dimmed
        {0.1f, 1, 2.2f, 0, 0.9f, 0.8f, 0.05f, 0.7f, 1.4f},
        {1, 0, 1, 0, 1, 1, 0, 1, 1},  // inverted red
        {-1, 2, 1, 0, 1, 1, 0, 1, 1}, // clamped
    };
    for (const Formula& f : formulas) {
        SCOPED_TRACE(::testing::Message() << "red " << f[0] << ".." << f[1] << " ^" << f[2]
                                          << ", green max " << f[4] << ", blue max " << f[7]);
        const int before = compositor.count("ramps");
        ASSERT_EQ(applyFormula(wayland, f), kDisplaySuccess);
        ASSERT_TRUE(compositor.waitFor("ramps", before + 1));
        const auto got = compositor.lastRamps();
        ASSERT_TRUE(got);

        ReceivedRamps expected;
        if (randr && randr->available() && reader.gamma().red.size() == 256) {
            ASSERT_EQ(applyFormula(*randr, f), kDisplaySuccess);
            const auto onX = reader.gamma();
            expected = {onX.red, onX.green, onX.blue};
        } else {
            expected = {*formulaRamp(256, f[0], f[1], f[2]), *formulaRamp(256, f[3], f[4], f[5]),
                        *formulaRamp(256, f[6], f[7], f[8])};
        }
        EXPECT_EQ(got->red, expected.red);
        EXPECT_EQ(got->green, expected.green);
        EXPECT_EQ(got->blue, expected.blue);
    }
    if (randr)
        randr->restoreColorSyncSettings();
}

TEST(WaylandGamma, RestoreGivesTheControlBackAndTheNextFormulaTakesItAgain) {
    Compositor compositor;
    ASSERT_TRUE(compositor.running());
    WaylandGammaDisplay wayland(compositor.socket());
    ASSERT_TRUE(wayland.available());
    const Formula warm{0, 1, 1, 0, 0.8f, 1, 0, 0.6f, 1};

    ASSERT_EQ(applyFormula(wayland, warm), kDisplaySuccess);
    ASSERT_TRUE(compositor.waitFor("ramps"));
    wayland.restoreColorSyncSettings();
    ASSERT_TRUE(compositor.waitFor("restored"));
    // Restoring twice has nothing more to give back.
    wayland.restoreColorSyncSettings();

    ASSERT_EQ(applyFormula(wayland, warm), kDisplaySuccess);
    ASSERT_TRUE(compositor.waitFor("ramps", 2));
    EXPECT_EQ(compositor.count("control"), 2);
    EXPECT_EQ(compositor.count("restored"), 1);
    EXPECT_EQ(compositor.lastRamps()->blue.back(), 39321); // 0.6 of full scale

    // A bad formula reaches neither the compositor nor the control it holds.
    EXPECT_EQ(applyFormula(wayland, {0, 1, -1, 0, 1, 1, 0, 1, 1}), kDisplayIllegalArgument);
    EXPECT_EQ(
        wayland.setDisplayTransferByFormula(wayland.mainDisplayID() + 1, 0, 1, 1, 0, 1, 1, 0, 1, 1),
        kDisplayIllegalArgument);
    wayland.restoreColorSyncSettings();
    ASSERT_TRUE(compositor.waitFor("restored", 2));
    EXPECT_EQ(compositor.count("ramps"), 2);
}

TEST(WaylandGamma, TheCompositorGetsItsRampsBackHoweverTheHolderEnds) {
    struct Way {
        const char* name;
        int signal; // 0: the holder exits the ordinary way at the end of its input
    };
    const Way ways[] = {{"exit", 0}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Compositor compositor;
        ASSERT_TRUE(compositor.running());
        Process holder(driverCommand(compositor, {0, 1, 1, 0, 0.7f, 1, 0, 0.5f, 1}));
        ASSERT_EQ(holder.readLine(), "applied 0");
        ASSERT_TRUE(compositor.waitFor("ramps"));
        EXPECT_EQ(compositor.count("restored"), 0);
        if (way.signal == 0)
            holder.closeInput();
        holder.end(way.signal);
        EXPECT_TRUE(compositor.waitFor("restored"));
    }
}

TEST(WaylandGamma, AnOutputItCannotTintClaimsNothing) {
    // No ramps at all (a headless or virtual output), and an output whose ramps
    // another program holds.
    {
        Compositor compositor(0);
        ASSERT_TRUE(compositor.running());
        WaylandGammaDisplay wayland(compositor.socket());
        EXPECT_FALSE(wayland.available());
        EXPECT_EQ(applyFormula(wayland, {0, 1, 1, 0, 0.8f, 1, 0, 0.6f, 1}), kDisplayFailure);
        EXPECT_EQ(compositor.count("failed"), 1);
        EXPECT_EQ(compositor.count("ramps"), 0);
    }
    {
        Compositor compositor;
        ASSERT_TRUE(compositor.running());
        Process other(driverCommand(compositor, {0, 1, 1, 0, 1, 1, 0, 1, 1}));
        ASSERT_EQ(other.readLine(), "applied 0");
        WaylandGammaDisplay wayland(compositor.socket());
        EXPECT_FALSE(wayland.available());
        EXPECT_EQ(applyFormula(wayland, {0, 1, 1, 0, 0.8f, 1, 0, 0.6f, 1}), kDisplayFailure);
        EXPECT_EQ(compositor.count("failed"), 1);
        EXPECT_EQ(compositor.count("ramps"), 1);
        EXPECT_EQ(compositor.count("restored"), 0);
    }
    {
        WaylandGammaDisplay nowhere("/nonexistent/wayland-0");
        EXPECT_FALSE(nowhere.available());
        EXPECT_EQ(nowhere.mainDisplayID(), 0u);
        nowhere.restoreColorSyncSettings();
    }
}

// A real compositor's refusal: sway's headless output has no ramps, so it
// answers a gamma control with size 0 and then failed.
TEST(WaylandGamma, HeadlessSwaysOutputWithoutRampsClaimsNothing) {
    testing::HeadlessSway sway;
    if (!sway.whyNot().empty())
        GTEST_SKIP() << sway.whyNot();
    ::testing::internal::CaptureStderr();
    WaylandGammaDisplay wayland(sway.waylandSocket());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(wayland.available());
    EXPECT_NE(wayland.mainDisplayID(), 0u);
    EXPECT_NE(said.find("gives no gamma control of its first output (ramp size 0"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(applyFormula(wayland, {0, 1, 1, 0, 0.8f, 1, 0, 0.6f, 1}), kDisplayFailure);
    wayland.restoreColorSyncSettings();
}

} // namespace
} // namespace kelvaro::desktop
