// QtGraphics, the raster behind the pattern window and kelvaro-card: coverage,
// the y flip, the non-zero rule, strokes, gradients, tiles, clips and transforms,
// and agreement between our rasteriser and QPainter's own primitives.

#include "patterns/pattern_drawing.h"
#include "platform/desktop/graphics.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

#if __has_include(<QWidget>)
#include "desktop/qt_application.h"

#include <QPaintEvent>
#include <QWidget>
// Defined only when the QtWidgets header can be found; it enables the backing-store test at the
// end of the file.
#define KELVARO_HAVE_WIDGETS 1
#endif

namespace kelvaro::desktop {
namespace {

using Draw = std::function<void(Graphics&)>;

// paint: draws into a fresh image of the given format, filled with the background, through a
// QtGraphics whose height is the image height. The callback receives that graphics.
QImage paint(int w, int h, const Draw& draw, QColor background = Qt::black,
             QtGraphics::Raster raster = QtGraphics::Raster::Automatic,
             QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(background);
    QPainter painter(&image);
    QtGraphics graphics(painter, h, raster);
    // The direct path must be taken exactly when the raster is Automatic and the target is not
    // ARGB32; every test that calls paint checks this.
    EXPECT_EQ(graphics.drawsDirectly(),
              raster == QtGraphics::Raster::Automatic && format != QImage::Format_ARGB32);
    draw(graphics);
    return image;
}

// The pixel holding the view point (x + 0.5, y + 0.5), y up.
QRgb at(const QImage& image, int x, int yUp) {
    // at: converts a y-up row into QImage's top-down row, so at(image, x, 0) reads the bottom row.
    return image.pixel(x, image.height() - 1 - yUp);
}

// polygon: moveTo for the first point, lineTo for each later one, then close, so the last point
// joins back to the first.
Path polygon(std::initializer_list<Point> points) {
    Path p;
    bool first = true;
    for (Point q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    p.close();
    return p;
}

// The unit square at the view origin must land in image row 2, the bottom row of a 3-high image,
// not in row 0.
TEST(QtGraphics, OriginIsBottomLeft) {
    const QImage image = paint(3, 3, [](Graphics& g) {
        g.fillRect({0, 0, 1, 1}, Color::rgb(1, 0, 0));
    });
    EXPECT_EQ(image.pixel(0, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(QtGraphics, FractionalRectanglesCoverPartOfAPixel) {
    const QImage image = paint(4, 2, [](Graphics& g) {
        g.fillRect({0.5, 0, 1, 1.25}, Color::withWhite(1));
    });
    // Bottom row: half of pixels 0 and 1; top row a quarter of that.
    EXPECT_EQ(at(image, 0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(at(image, 1, 0), qRgb(128, 128, 128));
    EXPECT_EQ(at(image, 2, 0), qRgb(0, 0, 0));
    // The rectangle covers half of this pixel's width and a quarter of its height, so 0.125 × 255
    // = 31.9, which is 32.
    EXPECT_EQ(at(image, 0, 1), qRgb(32, 32, 32));
}

// Each component rounds to the nearest level: 0.3 gives 76.5 and becomes 77, 0.02 gives 5.1 and
// becomes 5, and 0.7 gives 178.5 and becomes 179.
TEST(QtGraphics, ColoursRoundToEightBits) {
    const QImage image = paint(1, 1, [](Graphics& g) {
        g.fillRect({0, 0, 1, 1}, Color::rgb(0.3, 0.02, 0.7));
    });
    EXPECT_EQ(image.pixel(0, 0), qRgb(77, 5, 179));
}

TEST(QtGraphics, TriangleCoverageAddsUpToItsArea) {
    const QImage image = paint(20, 20, [](Graphics& g) {
        g.fillPath(polygon({{2, 2}, {15.3, 2.7}, {4.1, 17.9}}), Color::withWhite(1));
    });
    double sum = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            sum += qRed(image.pixel(x, y)) / 255.0;
    const double area = std::abs((15.3 - 2) * (17.9 - 2) - (4.1 - 2) * (2.7 - 2)) / 2;
    EXPECT_NEAR(sum, area, 0.5);
}

// The share of the pixel (x, y) (y up) inside the ring between radii r0 and r1
// around (cx, cy), by sampling a 64 x 64 grid.
double ringCoverage(int x, int y, double cx, double cy, double r0, double r1) {
    // ringCoverage: samples the cell centres of a 64 × 64 grid, 4096 points in all, and counts
    // those whose distance from the centre lies within [r0, r1].
    int inside = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const double d = std::hypot(x + (i + 0.5) / 64 - cx, y + (j + 0.5) / 64 - cy);
            inside += d >= r0 && d <= r1;
        }
    return inside / 4096.0;
}

// The centre lies off the pixel grid, so the edges cut pixels at many fractions. The stroke of
// width 2.5 around radius 15 must cover exactly the ring from 13.75 to 16.25. Each pixel must come
// within 3 levels of its sampled coverage.
TEST(QtGraphics, CirclesAreCoveredByTheirArea) {
    const double cx = 25.1, cy = 24.7;
    const QImage disc = paint(50, 50, [&](Graphics& g) {
        Path p;
        p.addOval({cx - 20.3, cy - 20.3, 40.6, 40.6});
        g.fillPath(p, Color::withWhite(1));
    });
    const QImage ring = paint(50, 50, [&](Graphics& g) {
        Path p;
        p.addOval({cx - 15, cy - 15, 30, 30});
        g.strokePath(p, Color::withWhite(1), 2.5);
    });
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            EXPECT_NEAR(qRed(at(disc, x, y)), 255 * ringCoverage(x, y, cx, cy, 0, 20.3), 3)
                << x << "," << y;
            EXPECT_NEAR(qRed(at(ring, x, y)), 255 * ringCoverage(x, y, cx, cy, 13.75, 16.25), 3)
                << x << "," << y;
        }
}

// Both rectangles are traced in the same direction and overlap over x 10 to 20. Filling the
// overlap twice at half alpha would give 0.75 × 255, which is 191, instead of 128.
TEST(QtGraphics, OverlappingSubpathsAreFilledOnceUnderTheNonZeroRule) {
    const Color half = Color::rgb(1, 1, 1, 0.5);
    // Same winding: the overlap is covered once, not twice.
    const QImage same = paint(30, 10, [&](Graphics& g) {
        Path p = polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}});
        p.moveTo({10, 0});
        p.lineTo({30, 0});
        p.lineTo({30, 10});
        p.lineTo({10, 10});
        p.close();
        g.fillPath(p, half);
    });
    EXPECT_EQ(at(same, 5, 5), qRgb(128, 128, 128));
    EXPECT_EQ(at(same, 15, 5), qRgb(128, 128, 128));
    // Opposite winding: the overlap has winding 0 and stays empty.
    const QImage opposite = paint(30, 10, [&](Graphics& g) {
        Path p = polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}});
        // This subpath runs up, right, then down, the opposite way to the first rectangle, so the
        // two windings cancel between x 10 and 20.
        p.moveTo({10, 0});
        p.lineTo({10, 10});
        p.lineTo({30, 10});
        p.lineTo({30, 0});
        p.close();
        g.fillPath(p, Color::withWhite(1));
    });
    EXPECT_EQ(at(opposite, 5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(at(opposite, 15, 5), qRgb(0, 0, 0));
    EXPECT_EQ(at(opposite, 25, 5), qRgb(255, 255, 255));
}

TEST(QtGraphics, CrossingLinesOfOneStrokeApplyTheAlphaOnce) {
    const QImage image = paint(41, 41, [](Graphics& g) {
        Path p;
        p.moveTo({0, 20.5});
        p.lineTo({41, 20.5});
        p.moveTo({20.5, 0});
        p.lineTo({20.5, 41});
        g.strokePath(p, Color::withWhite(1, 0.8), 5);
    });
    EXPECT_EQ(at(image, 5, 20), qRgb(204, 204, 204));
    EXPECT_EQ(at(image, 20, 20), qRgb(204, 204, 204));
    EXPECT_EQ(at(image, 5, 23), qRgb(0, 0, 0));
}

TEST(QtGraphics, CrossingLinesCoverThePixelsTheirUnionCovers) {
    // Arms 3 points wide over 10.25..13.25: where a quarter of a pixel's rows and a
    // quarter of its columns are covered, the union covers 0.4375 of it, not the 0.5
    // that adding the two arms would give.
    const QImage image = paint(30, 30, [](Graphics& g) {
        Path p;
        p.moveTo({0, 11.75});
        p.lineTo({30, 11.75});
        p.moveTo({11.75, 0});
        p.lineTo({11.75, 30});
        g.strokePath(p, Color::withWhite(1, 0.8), 3);
    });
    EXPECT_EQ(at(image, 13, 13), qRgb(90, 90, 90));    // 0.4375 x 0.8 x 255
    EXPECT_EQ(at(image, 10, 13), qRgb(166, 166, 166)); // 0.8125 x 0.8 x 255
    // Pixel 11 lies fully inside 10.25 to 13.25 on both axes, so it gets the full 0.8 alpha and no
    // more.
    EXPECT_EQ(at(image, 11, 11), qRgb(204, 204, 204));
    EXPECT_EQ(at(image, 20, 13), qRgb(51, 51, 51)); // a quarter of the arm's edge pixel
}

// The line from x 10 to 30, width 2, covers y 4 to 6 and stops exactly at its ends. The square
// frame, stroked 4 wide, reaches from 8 to 32 outside and from 12 to 28 inside. The mitre fills
// the outer corner pixel (8, 13) while pixel (7, 12) stays clear.
TEST(QtGraphics, StrokesHaveButtCapsAndMitredCorners) {
    const QImage image = paint(40, 40, [](Graphics& g) {
        Path line;
        line.moveTo({10, 5});
        line.lineTo({30, 5});
        g.strokePath(line, Color::withWhite(1), 2);
        g.strokePath(Path::rect({10, 15, 20, 20}), Color::withWhite(1), 4);
    });
    EXPECT_EQ(at(image, 10, 5), qRgb(255, 255, 255));
    EXPECT_EQ(at(image, 9, 5), qRgb(0, 0, 0)); // no cap beyond the end
    EXPECT_EQ(at(image, 30, 5), qRgb(0, 0, 0));
    EXPECT_EQ(at(image, 8, 13), qRgb(255, 255, 255)); // the square outer corner
    EXPECT_EQ(at(image, 7, 12), qRgb(0, 0, 0));
    EXPECT_EQ(at(image, 12, 17), qRgb(0, 0, 0)); // inside the frame
}

// The circle has centre (50, 50) and radius 40, and the stroke covers radii 38 to 42. The pixel
// centres (89.5, 50.5) and (50.5, 10.5) lie 39.5 from the centre, (50.5, 94.5) lies 44.5 away and
// (80.5, 80.5) about 43.1 away.
TEST(QtGraphics, StrokedCircleIsARing) {
    const QImage image = paint(100, 100, [](Graphics& g) {
        Path circle;
        circle.addOval({10, 10, 80, 80});
        g.strokePath(circle, Color::withWhite(1), 4);
    });
    EXPECT_EQ(at(image, 50, 50), qRgb(0, 0, 0));
    EXPECT_EQ(at(image, 89, 50), qRgb(255, 255, 255));
    EXPECT_EQ(at(image, 50, 10), qRgb(255, 255, 255));
    EXPECT_EQ(at(image, 50, 94), qRgb(0, 0, 0));
    EXPECT_EQ(at(image, 80, 80), qRgb(0, 0, 0)); // the corner of the square stays clear
}

// Three colours sit at t = 0, 0.5 and 1, sampled at pixel centres. At x = 75, t = 0.2517, so green
// is 0.5033 × 255 = 128.3 and red 126.7, giving 127 and 128. Angle 90 runs bottom to top in the
// y-up view.
TEST(QtGraphics, GradientsInterpolateEachComponentBetweenEvenStops) {
    const QImage horizontal = paint(300, 2, [](Graphics& g) {
        g.fillLinearGradient({0, 0, 300, 2},
                             {Color::rgb(1, 0, 0), Color::rgb(0, 1, 0), Color::rgb(0, 0, 1)}, 0);
    });
    EXPECT_EQ(at(horizontal, 0, 0), qRgb(254, 1, 0));
    EXPECT_EQ(at(horizontal, 75, 0), qRgb(127, 128, 0)); // t = 75.5 / 300
    EXPECT_EQ(at(horizontal, 299, 1), qRgb(0, 1, 254));
    const QImage vertical = paint(2, 256, [](Graphics& g) {
        g.fillLinearGradient({0, 0, 2, 256}, {Color::withWhite(0), Color::withWhite(1)}, 90);
    });
    for (int y : {0, 100, 255})
        EXPECT_EQ(qRed(at(vertical, 1, y)), static_cast<int>(std::lround((y + 0.5) / 256 * 255)))
            << y;
}

// Each cell of the 2 × 2 tile has its own colour. Heights 6 and 7 check that the tile's phase
// starts at the view's bottom row even when the height is odd; anchoring it at the top would shift
// every row when the height is 7.
TEST(QtGraphics, TilesRepeatFromTheViewsBottomLeftCorner) {
    patterns::TileCanvas tile(2, 2);
    tile.fill({0, 0, 1, 1}, Color::rgb(1, 0, 0));
    tile.fill({1, 0, 1, 1}, Color::rgb(0, 1, 0));
    tile.fill({0, 1, 1, 1}, Color::rgb(0, 0, 1));
    tile.fill({1, 1, 1, 1}, Color::withWhite(1));
    for (int h : {6, 7}) {
        const QImage image = paint(5, h, [&](Graphics& g) {
            g.fillRectWithTile({0, 0, 5, double(h)}, tile.image());
        });
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 5; ++x) {
                const Color& c = tile.image().at(x % 2, y % 2);
                EXPECT_EQ(at(image, x, y),
                          qRgb(int(c.red * 255), int(c.green * 255), int(c.blue * 255)))
                    << x << "," << y << " of height " << h;
            }
    }
}

// The translation (2, 3) and a 4 × 4 clip in translated coordinates confine drawing to device
// columns 2 to 5 and rows 3 to 6. The oversized rectangle must be cut to exactly that square while
// the direct path stays in use. Ending the painter before reading the pixels finishes all drawing.
TEST(QtGraphics, KeepsInsideThePaintersClipAndFollowsItsTranslation) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.translate(2, 3);
    painter.setClipRect(QRect(0, 0, 4, 4));
    QtGraphics graphics(painter, 4);
    EXPECT_TRUE(graphics.drawsDirectly());
    graphics.fillRect({-100, -100, 1000, 1000}, Color::withWhite(1));
    painter.end();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
            EXPECT_EQ(image.pixel(x, y), inside ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                << x << "," << y;
        }
}

// A scale of 2 maps the view's unit square, at the bottom of a 2-high view, onto device columns 0
// to 1 and rows 2 to 3.
TEST(QtGraphics, ScalesWithTheDeviceTransform) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.scale(2, 2);
    QtGraphics graphics(painter, 2);
    EXPECT_TRUE(graphics.drawsDirectly());
    graphics.fillRect({0, 0, 1, 1}, Color::withWhite(1));
    painter.end();
    EXPECT_EQ(image.pixel(0, 3), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 2), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
}

// A rotation or a painter opacity each force the QPainter fallback. The last call checks, through
// paint's own expectation, that an ARGB32 target is never drawn directly.
TEST(QtGraphics, OtherPaintersFallBackToQPainter) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.translate(10, 10);
    painter.rotate(90);
    QtGraphics rotated(painter, 10);
    EXPECT_FALSE(rotated.drawsDirectly());
    painter.resetTransform();
    painter.setOpacity(0.5);
    QtGraphics translucent(painter, 10);
    EXPECT_FALSE(translucent.drawsDirectly());
    painter.end();
    paint(
        4, 4, [](Graphics&) {}, Qt::black, QtGraphics::Raster::Automatic, QImage::Format_ARGB32);
}

#ifdef KELVARO_HAVE_WIDGETS
// A widget painting itself through QtGraphics, as the desktop backend's views do.
class Canvas : public QWidget {
public:
    using QWidget::QWidget;
    // Records what the latest paintEvent reported, so the test can read it after grab().
    bool direct = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Each widget passes its own height, so its bottom-left corner becomes its origin.
        QtGraphics graphics(painter, height());
        direct = graphics.drawsDirectly();
        graphics.drawBatched([&](Graphics& g) {
            g.fillRect({0, 0, double(width()), double(height())}, Color::rgb(1, 0, 0));
            g.fillRect({10, 10, 20, 20}, Color::rgb(0, 0, 1));
        });
    }
};

// The parent is 200 × 100 and the child sits at (50, 20) with size 100 × 60. The parent's square
// covers device columns 10 to 29 and rows 70 to 89. The child's square covers columns 60 to 79 and
// rows 50 to 69. Both widgets fill the rest red.
TEST(QtGraphics, PaintsWidgetsStraightIntoTheirBackingStoreEachAtItsPlace) {
    // A QApplication must exist before any QWidget is created.
    testing::qtApplication();
    Canvas parent;
    parent.resize(200, 100);
    // The Qt parent owns the child and deletes it along with itself.
    auto* child = new Canvas(&parent);
    child->setGeometry(50, 20, 100, 60); // its bottom edge at y = 80 from the top
    const QImage image = parent.grab().toImage();
    EXPECT_TRUE(parent.direct);
    EXPECT_TRUE(child->direct);
    EXPECT_EQ(image.pixel(5, 95), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(15, 85), qRgb(0, 0, 255)); // the parent's square, bottom left
    EXPECT_EQ(image.pixel(65, 60), qRgb(0, 0, 255)); // the child's, at its own bottom left
    EXPECT_EQ(image.pixel(55, 45), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(85, 60), qRgb(255, 0, 0));
}
#endif

} // namespace
} // namespace kelvaro::desktop
