// The sixteen patterns and the marker overlay rendered through QtGraphics on a
// QImage, each view's drawing as one batch as drawViewTree draws it (the graphics
// the pattern window and kelvaro-card use, in bands on every core), at 1920 x 1080
// and 3840 x 2160, next to a plain full-frame QPainter fill measured in the same
// run. The slowest pattern is also drawn on one thread, to show what the bands
// gain, and as the first frame at its size, before the coverage of its paths is
// kept. Prints the medians and their ratio to the plain QPainter fill after the
// usual report.
//
// Target: every pattern at 3840 x 2160 within 3 times the plain fill.

#include "patterns/crosshair_view.h"
#include "patterns/pattern_titles.h"
#include "patterns/pattern_type.h"
#include "patterns/pattern_view.h"
#include "platform/desktop/graphics.h"
#include "platform/headless/run_loop.h"
#include "raster/pixel_graphics.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace kelvaro;

namespace {

struct Size {
    int width;
    int height;
};
constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

const char* const kPatternNames[] = {
    "solid",         "smpte",        "smpte70",   "grid",          "grayscale",   "vfx",
    "colorGradient", "checkerboard", "pluge",     "safeArea",      "circleHatch", "focusStar",
    "motionBlur",    "pixelGrid",    "linePairs", "isoResolution",
};

std::string sizeName(Size s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

void plainFillPainter(benchmark::State& state, Size size) {
    QImage image(size.width, size.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, 0, size.width, size.height), QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    }
}

void plainFillGraphics(benchmark::State& state, Size size) {
    QImage image(size.width, size.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        desktop::QtGraphics graphics(painter, size.height);
        graphics.fillRect({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)},
                          Color::rgb(0.3, 0.3, 0.3));
    }
}

void pattern(benchmark::State& state, Size size, PatternType type) {
    headless::VirtualRunLoop runLoop;
    const Rect frame{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    auto view = std::make_shared<PatternView>(frame, runLoop);
    view->setPatternType(type);
    view->setSolidColor(patternForTitle("Dark Grey")->solidColor.value());
    // The square in mid-flight, as most frames of the motion test have it.
    view->setMotionBlurX(size.width / 2.0 - 100);
    QImage image(size.width, size.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        desktop::QtGraphics graphics(painter, size.height);
        graphics.drawBatched([&](Graphics& g) { view->draw(g, view->bounds()); });
    }
}

// Draws the ISO chart, the slowest pattern, straight through the raster each time
// the benchmark asks, at the placement and on the threads that drawing returns.
template <class DrawingFn> void isoChart(benchmark::State& state, Size size, DrawingFn&& drawing) {
    headless::VirtualRunLoop runLoop;
    const Rect frame{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    auto view = std::make_shared<PatternView>(frame, runLoop);
    view->setPatternType(PatternType::isoResolution);
    QImage image(size.width, size.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const raster::Surface surface{reinterpret_cast<std::uint32_t*>(image.bits()),
                                  image.bytesPerLine() / 4, size.width, size.height};
    for (auto _ : state) {
        const auto [placement, threads] = drawing();
        raster::PixelGraphics graphics(surface, size.height, placement,
                                       {{0, 0, size.width, size.height}}, threads);
        graphics.drawBatched([&](Graphics& g) { view->draw(g, view->bounds()); });
    }
}

// The ISO chart drawn on the calling thread alone.
void isoOneThread(benchmark::State& state, Size size) {
    isoChart(state, size, [] {
        return std::pair{raster::PixelGraphics::Placement{}, raster::PixelGraphics::Threads::One};
    });
}

// The ISO chart drawn as the first frame at a size is: each frame at a placement
// of its own (a shift of a billionth of a pixel), so that nothing of the last is
// kept and every path is prepared and swept again.
void isoFirstDrawing(benchmark::State& state, Size size) {
    int frameCount = 0;
    isoChart(state, size, [&] {
        return std::pair{raster::PixelGraphics::Placement{1, 1e-9 * (++frameCount % 1000000), 0},
                         raster::PixelGraphics::Threads::AllCores};
    });
}

void markers(benchmark::State& state, Size size) {
    const Rect frame{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    auto view = std::make_shared<CrosshairView>(frame);
    QImage image(size.width, size.height, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 40));
    for (auto _ : state) {
        QPainter painter(&image);
        desktop::QtGraphics graphics(painter, size.height);
        graphics.drawBatched([&](Graphics& g) { view->draw(g, view->bounds()); });
    }
}

// Keeps the medians for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians; // milliseconds
};

void registerAll() {
    auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(9)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.05)
            ->MinWarmUpTime(0.1);
    };
    for (Size size : kSizes) {
        const std::string prefix = sizeName(size) + "/";
        configure(benchmark::RegisterBenchmark((prefix + "fill (QPainter)").c_str(),
                                               plainFillPainter, size));
        configure(benchmark::RegisterBenchmark((prefix + "fill (QtGraphics)").c_str(),
                                               plainFillGraphics, size));
        for (int i = 0; i < 16; ++i)
            configure(benchmark::RegisterBenchmark((prefix + kPatternNames[i]).c_str(), pattern,
                                                   size, static_cast<PatternType>(i)));
        configure(benchmark::RegisterBenchmark((prefix + "markers").c_str(), markers, size));
        configure(benchmark::RegisterBenchmark((prefix + "isoResolution, 1 thread").c_str(),
                                               isoOneThread, size));
        configure(benchmark::RegisterBenchmark((prefix + "isoResolution, first").c_str(),
                                               isoFirstDrawing, size));
    }
}

void printTable(const std::map<std::string, double>& medians) {
    std::printf("\nMedian milliseconds, and ratio to the plain QPainter full-frame fill of the "
                "same size\n");
    std::printf("%-24s", "case");
    for (Size size : kSizes)
        std::printf(" %12s %7s", sizeName(size).c_str(), "ratio");
    std::printf("\n");
    std::vector<std::string> rows{"fill (QPainter)", "fill (QtGraphics)"};
    for (const char* name : kPatternNames)
        rows.push_back(name);
    rows.push_back("markers");
    rows.push_back("isoResolution, 1 thread");
    rows.push_back("isoResolution, first");
    for (const std::string& row : rows) {
        std::printf("%-24s", row.c_str());
        for (Size size : kSizes) {
            const std::string prefix = sizeName(size) + "/";
            const auto it = medians.find(prefix + row);
            const auto fill = medians.find(prefix + "fill (QPainter)");
            if (it == medians.end() || fill == medians.end()) {
                std::printf(" %12s %7s", "-", "-");
                continue;
            }
            std::printf(" %12.2f %7.2f", it->second, it->second / fill->second);
        }
        std::printf("\n");
    }
    // The ratios hold only on a quiet machine: say how busy it was.
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[128] = {};
        if (std::fgets(text, sizeof text, load))
            std::printf("Load average (1, 5, 15 min): %s", text);
        std::fclose(load);
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(reporter.medians);
    return 0;
}
