// kelvaro-card: renders one of the chroma key tool's test cards to an image file, for
// LED walls, projectors and playout. The card is drawn by the same PatternView,
// CrosshairView and QtGraphics as the pattern window, one pixel per point, over black.

#include "card_options.h"
#include "png_writer.h"
#include "patterns/crosshair_view.h"
#include "patterns/pattern_titles.h"
#include "patterns/pattern_view.h"
#include "platform/desktop/render.h"
#include "platform/headless/run_loop.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using kelvaro::card::Command;
using kelvaro::card::Failure;
using kelvaro::card::Options;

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

// Encodes the card. PNG, the usual request, has an encoder of its own, several
// times faster than Qt's on cards. JPEG at the writer's default quality smears
// the bars' edges, so it is asked for near its best.
bool writeImage(const QImage& image, QIODevice& device, const std::string& format,
                std::string& reason) {
    if (format == "PNG") {
        const QImage rgb = image.format() == QImage::Format_RGB32
                               ? image
                               : image.convertToFormat(QImage::Format_RGB32);
        const kelvaro::card::PngImage pixels{reinterpret_cast<const std::uint32_t*>(rgb.bits()),
                                             rgb.width(), rgb.height(), rgb.bytesPerLine() / 4};
        return kelvaro::card::writePng(
            pixels,
            [&device](const unsigned char* data, std::size_t size, std::string& why) {
                if (device.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                    static_cast<qint64>(size))
                    return true;
                why = device.errorString().toStdString();
                return false;
            },
            reason);
    }
    QImageWriter writer(&device, QByteArray::fromStdString(format));
    if (format == "JPEG")
        writer.setQuality(95);
    if (writer.write(image))
        return true;
    reason = writer.errorString().toStdString();
    return false;
}

// A device node, FIFO, folder or socket at the output belongs to someone else;
// replacing it (say /dev/null, run as root) would break more than this card.
void refuseAnythingButARegularFile(const std::string& output) {
    struct stat status {};
    if (stat(output.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw Failure{"cannot write " + kelvaro::card::quoted(output) +
                      ": it exists and is not a regular file"};
}

int run(int argc, char** argv) {
    Options options;
    switch (
        kelvaro::card::parseArguments(std::vector<std::string>(argv + 1, argv + argc), options)) {
    case Command::Help:
        std::fputs(kelvaro::card::kUsage, stdout);
        return 0;
    case Command::List:
        for (const std::string& title : kelvaro::patternTitlesInPanelOrder())
            std::printf("%s\n", title.c_str());
        return 0;
    case Command::Version:
        std::printf("kelvaro-card %s\n", KELVARO_VERSION);
        return 0;
    case Command::Render:
        break;
    }
    const auto choice = kelvaro::patternForTitle(options.pattern);
    if (!choice)
        throw Failure{"unknown pattern title " + kelvaro::card::quoted(options.pattern) +
                      " (see --list)"};

    if (!QImageWriter::supportedImageFormats().contains(
            QByteArray::fromStdString(options.format).toLower()))
        throw Failure{"cannot write " + options.format + " here: Qt has no writer for it"};
    const auto outOfMemory = [&] {
        return Failure{"cannot make a " + std::to_string(options.width) + "x" +
                       std::to_string(options.height) + " image: out of memory"};
    };
    const std::string target =
        options.output == "-" ? "standard output" : kelvaro::card::quoted(options.output);
    std::string reason;

    if (options.output == "-") {
        const QImage image = renderCard(options, *choice);
        if (image.isNull())
            throw outOfMemory();
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) ||
            !writeImage(image, out, options.format, reason) || !out.flush())
            throw Failure{"cannot write " + target + ": " +
                          (reason.empty() ? out.errorString().toStdString() : reason)};
        return 0;
    }

    refuseAnythingButARegularFile(options.output);
    // The image goes to a temporary file beside the output and is renamed over it
    // only when complete, so the output is never half written.
    QSaveFile file(QString::fromStdString(options.output));
    if (!file.open(QIODevice::WriteOnly))
        throw Failure{"cannot write " + target + ": " + file.errorString().toStdString()};
    const QImage image = renderCard(options, *choice);
    if (image.isNull()) {
        file.cancelWriting();
        throw outOfMemory();
    }
    if (!writeImage(image, file, options.format, reason)) {
        file.cancelWriting();
        throw Failure{"cannot write " + target + ": " +
                      (reason.empty() ? options.format + " encoding failed" : reason)};
    }
    // A node put in the output's place while the card was drawn is still not replaced.
    refuseAnythingButARegularFile(options.output);
    if (!file.commit())
        throw Failure{"cannot write " + target + ": " + file.errorString().toStdString()};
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
