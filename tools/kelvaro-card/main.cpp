// kelvaro-card: renders one of the chroma key tool's test cards to a PNG file, for
// LED walls, projectors and playout. The card is drawn by the same PatternView,
// CrosshairView and QtGraphics as the pattern window, one pixel per point, over black.

#include "patterns/crosshair_view.h"
#include "patterns/pattern_titles.h"
#include "patterns/pattern_view.h"
#include "platform/desktop/render.h"
#include "platform/headless/run_loop.h"

#include <QSaveFile>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxSide = 16384;
constexpr long long kMaxFrame = 1000000;

const char* const kUsage =
    "Usage: kelvaro-card --pattern TITLE --size WxH [--brightness PERCENT] [--frame N]\n"
    "                    [--markers] [--marker-brightness V] [--marker-thickness PT]\n"
    "                    [--marker-scale S] --output FILE.png\n"
    "       kelvaro-card --list\n"
    "       kelvaro-card --help\n"
    "\n"
    "Renders a test card of the chroma key tool to an 8-bit RGB PNG file.\n"
    "\n"
    "  --pattern TITLE           one of the 21 control-panel titles (see --list)\n"
    "  --size WxH                card size in points, one pixel each, 1 to 16384 a side\n"
    "  --brightness PERCENT      pattern brightness, 10 to 100 (default 100)\n"
    "  --frame N                 draw after N motion-animation ticks (1/60 s each) of the\n"
    "                            freshly selected pattern, 0 to 1000000 (default 0)\n"
    "  --markers                 draw the tracking markers over the pattern\n"
    "  --marker-brightness V     marker grey level, 0 to 1 (default 1.0)\n"
    "  --marker-thickness PT     marker line width, 2 to 40 (default 12)\n"
    "  --marker-scale S          marker arm length multiplier, 0.1 to 3.0 (default 1.0)\n"
    "  --output FILE.png         the image to write; written whole or not at all\n"
    "  --list                    print the 21 titles, one a line, and exit\n"
    "  --help                    print this help and exit\n";

struct Options {
    std::string pattern;
    int width = 0;
    int height = 0;
    double brightness = 100;
    long long frame = 0;
    bool markers = false;
    double markerBrightness = 1.0;
    double markerThickness = 12.0;
    double markerScale = 1.0;
    std::string output;
};

struct Failure {
    std::string message;
};

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseWhole(std::string_view text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

double numberInRange(const std::string& option, const std::string& text, double lo, double hi) {
    const auto value = parseNumber(text);
    if (!value)
        throw Failure{option + " needs a number, not \"" + text + "\""};
    if (*value < lo || *value > hi)
        throw Failure{option + " must be from " + QString::number(lo).toStdString() + " to " +
                      QString::number(hi).toStdString() + ", not " + text};
    return *value;
}

void parseSize(const std::string& text, Options& options) {
    const size_t x = text.find_first_of("xX");
    const auto w =
        x == std::string::npos ? std::nullopt : parseWhole(std::string_view(text).substr(0, x));
    const auto h =
        x == std::string::npos ? std::nullopt : parseWhole(std::string_view(text).substr(x + 1));
    if (!w || !h)
        throw Failure{"--size must be WIDTHxHEIGHT in whole points, such as 1920x1080, not \"" +
                      text + "\""};
    if (*w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide)
        throw Failure{"--size must be from 1 to " + std::to_string(kMaxSide) +
                      " points a side, not " + text};
    options.width = static_cast<int>(*w);
    options.height = static_cast<int>(*h);
}

enum class Command { Render, List, Help };

Command parseArguments(int argc, char** argv, Options& options) {
    bool havePattern = false, haveSize = false, haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw Failure{arg + " needs a value"};
            return argv[++i];
        };
        auto noValue = [&] {
            if (inlineValue)
                throw Failure{arg + " takes no value"};
        };
        if (arg == "--help" || arg == "-h") {
            noValue();
            return Command::Help;
        }
        if (arg == "--list") {
            noValue();
            return Command::List;
        }
        if (arg == "--pattern") {
            options.pattern = value();
            havePattern = true;
        } else if (arg == "--size") {
            parseSize(value(), options);
            haveSize = true;
        } else if (arg == "--brightness") {
            options.brightness = numberInRange(arg, value(), 10, 100);
        } else if (arg == "--frame") {
            const std::string text = value();
            const auto n = parseWhole(text);
            if (!n || *n < 0 || *n > kMaxFrame)
                throw Failure{"--frame must be a whole number from 0 to " +
                              std::to_string(kMaxFrame) + ", not \"" + text + "\""};
            options.frame = *n;
        } else if (arg == "--markers") {
            noValue();
            options.markers = true;
        } else if (arg == "--marker-brightness") {
            options.markerBrightness = numberInRange(arg, value(), 0, 1);
        } else if (arg == "--marker-thickness") {
            options.markerThickness = numberInRange(arg, value(), 2, 40);
        } else if (arg == "--marker-scale") {
            options.markerScale = numberInRange(arg, value(), 0.1, 3.0);
        } else if (arg == "--output") {
            options.output = value();
            if (options.output.empty())
                throw Failure{"--output needs a file name"};
            haveOutput = true;
        } else {
            throw Failure{"unknown argument \"" + arg + "\" (see --help)"};
        }
    }
    if (!havePattern)
        throw Failure{"--pattern TITLE is required (see --list)"};
    if (!haveSize)
        throw Failure{"--size WxH is required"};
    if (!haveOutput)
        throw Failure{"--output FILE.png is required"};
    return Command::Render;
}

// The card as the pattern window shows it: the pattern freshly selected, as the
// controller selects it, then advanced by the given number of animation ticks.
QImage renderCard(const Options& options, const kelvaro::PatternChoice& choice) {
    kelvaro::headless::VirtualRunLoop runLoop;
    const kelvaro::Rect frame{0, 0, static_cast<double>(options.width),
                              static_cast<double>(options.height)};
    auto patternView = std::make_shared<kelvaro::PatternView>(frame, runLoop);
    auto crosshairView = std::make_shared<kelvaro::CrosshairView>(frame);
    crosshairView->setHidden(!options.markers);
    patternView->addSubview(crosshairView);

    patternView->setBrightnessMult(options.brightness / 100);
    patternView->setPatternType(choice.type);
    if (choice.solidColor)
        patternView->setSolidColor(*choice.solidColor);
    crosshairView->markerBrightness = options.markerBrightness;
    crosshairView->markerThickness = options.markerThickness;
    crosshairView->markerScale = options.markerScale;
    if (options.frame > 0)
        runLoop.advance(static_cast<double>(options.frame) *
                        kelvaro::PatternView::kAnimationInterval);
    return kelvaro::desktop::renderView(*patternView, options.width, options.height);
}

int run(int argc, char** argv) {
    Options options;
    switch (parseArguments(argc, argv, options)) {
    case Command::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case Command::List:
        for (const std::string& title : kelvaro::patternTitlesInPanelOrder())
            std::printf("%s\n", title.c_str());
        return 0;
    case Command::Render:
        break;
    }
    const auto choice = kelvaro::patternForTitle(options.pattern);
    if (!choice)
        throw Failure{"unknown pattern title \"" + options.pattern + "\" (see --list)"};

    // The image goes to a temporary file beside the output and is renamed over it
    // only when complete, so the output is never half written.
    const QString path = QString::fromStdString(options.output);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure{"cannot write " + options.output + ": " + file.errorString().toStdString()};
    const QImage image = renderCard(options, *choice);
    if (image.isNull()) {
        file.cancelWriting();
        throw Failure{"cannot make a " + std::to_string(options.width) + "x" +
                      std::to_string(options.height) + " image: out of memory"};
    }
    if (!image.save(&file, "PNG")) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw Failure{"cannot write " + options.output + ": " +
                      (reason.empty() ? "PNG encoding failed" : reason)};
    }
    if (!file.commit())
        throw Failure{"cannot write " + options.output + ": " + file.errorString().toStdString()};
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "kelvaro-card: %s\n", failure.message.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvaro-card: %s\n", e.what());
        return 1;
    }
}
