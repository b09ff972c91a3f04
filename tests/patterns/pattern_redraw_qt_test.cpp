// Redrawing part of the pattern window: what a pattern that calls itself opaque
// leaves of the picture below it (nothing), and the picture after a run of motion
// ticks that each repaint only the rectangle they asked for.

#include "patterns/pattern_view.h"
#include "platform/desktop/graphics.h"
#include "platform/headless/application.h"
#include "platform/headless/run_loop.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

namespace kelvaro::desktop {
namespace {

// The view drawn at the given scale over an image that already holds background;
// when clip is given, only in that rectangle (view points, y up) taken out to
// whole pixels, as the window repaints a rectangle it was asked to.
void paint(PatternView& view, QImage& image, double scale, const Rect* clip = nullptr) {
    const Rect bounds = view.bounds();
    QPainter painter(&image);
    painter.scale(scale, scale);
    if (clip)
        painter.setClipRect(
            QRectF(clip->x, bounds.height - clip->maxY(), clip->width, clip->height)
                .toAlignedRect());
    QtGraphics graphics(painter, bounds.height);
    graphics.drawBatched([&](Graphics& g) { view.draw(g, clip ? *clip : bounds); });
}

QImage blank(const PatternView& view, double scale, QColor color) {
    QImage image(static_cast<int>(std::lround(view.bounds().width * scale)),
                 static_cast<int>(std::lround(view.bounds().height * scale)),
                 QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// An opaque view is painted over whatever the window showed before; drawn over
// black and over magenta it must give the same pixels, at a whole and at a
// fractional scale, on sizes that do not divide evenly.
TEST(PatternRedraw, OpaquePatternsCoverWhatWasBelow) {
    headless::VirtualRunLoop runLoop;
    int opaque = 0;
    for (const auto [width, height, scale] : {std::tuple{641.0, 359.0, 1.0},
                                              std::tuple{642.0, 362.0, 1.5}}) {
        auto view = std::make_shared<PatternView>(Rect{0, 0, width, height}, runLoop);
        for (int t = 0; t <= static_cast<int>(PatternType::isoResolution); ++t) {
            for (double alpha : {1.0, 0.5}) {
                view->setPatternType(static_cast<PatternType>(t));
                view->setSolidColor(Color::rgb(0.2, 0.4, 0.6, alpha));
                view->setMotionBlurX(321.5);
                if (!view->isOpaque())
                    continue;
                ++opaque;
                QImage overBlack = blank(*view, scale, Qt::black);
                QImage overMagenta = blank(*view, scale, Qt::magenta);
                paint(*view, overBlack, scale);
                paint(*view, overMagenta, scale);
                EXPECT_TRUE(overBlack == overMagenta)
                    << "pattern " << t << " alpha " << alpha << " at scale " << scale;
            }
        }
    }
    EXPECT_GE(opaque, 2 * 12); // a test of something: most patterns are opaque
}

// Each tick repaints only the rectangle it asked for, over the last frame; after
// every tick, across the turn at the right edge and at a bouncing narrow view,
// the picture equals a full redraw.
TEST(PatternRedraw, MotionTicksRepaintingTheirRectangleKeepThePictureWhole) {
    for (const auto [width, startX] : {std::pair{1000.0, 700.25}, std::pair{150.0, 0.0}}) {
        headless::VirtualRunLoop runLoop;
        auto view = std::make_shared<PatternView>(Rect{0, 0, width, 500}, runLoop);
        headless::RedrawRecorder redraws(view);
        view->setBrightnessMult(0.7);
        view->setPatternType(PatternType::motionBlur);
        view->setMotionBlurX(startX);
        QImage screen = blank(*view, 1, Qt::black);
        paint(*view, screen, 1);
        for (int i = 0; i < 20; ++i) {
            const size_t before = redraws.rects.size();
            runLoop.advance(PatternView::kAnimationInterval);
            ASSERT_EQ(redraws.rects.size(), before + 1);
            const Rect dirty = redraws.rects.back();
            EXPECT_EQ(dirty.height, 200);
            EXPECT_LE(dirty.width, width > 215 ? 215 : 400);
            paint(*view, screen, 1, &dirty);
            QImage full = blank(*view, 1, Qt::black);
            paint(*view, full, 1);
            ASSERT_TRUE(screen == full) << "width " << width << ", tick " << i + 1 << ", x "
                                        << view->motionBlurX();
        }
    }
}

} // namespace
} // namespace kelvaro::desktop
