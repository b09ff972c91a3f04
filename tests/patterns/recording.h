/*
 * Each draw helper builds a fresh view at the origin, applies the given settings, draws the full
 * bounds once into a new RecordingGraphics and returns the calls in the order they were recorded,
 * so tests can pick calls out by index. The remaining helpers only read those results. They filter
 * calls by kind, pair path elements into segments, and compare rectangles and opaque colours
 * within a tolerance through gtest's EXPECT macros.
 */
#pragma once

// Draws a pattern view or marker view into a RecordingGraphics and helps read the
// recorded calls back.

#include "patterns/crosshair_view.h"
#include "patterns/pattern_view.h"
#include "platform/graphics/recording_graphics.h"
#include "platform/headless/run_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelvaro::testing {

// The defaults give a 1920 by 1080 view at full brightness with no motion blur. Tests override
// single fields with designated initialisers and leave the rest as they are.
struct PatternSetup {
    double width = 1920;
    double height = 1080;
    double brightness = 1.0;
    Color solidColor = Color::rgb(0.3, 0.3, 0.3);
    double motionBlurX = 0;
};

inline std::vector<DrawCall> drawPattern(PatternType type, const PatternSetup& setup = {}) {
    // PatternView needs a run loop when it is built, so a VirtualRunLoop is kept alive for the
    // draw. The loop and the view both go away when the helper returns.
    headless::VirtualRunLoop runLoop;
    auto view = std::make_shared<PatternView>(Rect{0, 0, setup.width, setup.height}, runLoop);
    view->setPatternType(type);
    view->setBrightnessMult(setup.brightness);
    view->setSolidColor(setup.solidColor);
    view->setMotionBlurX(setup.motionBlurX);
    RecordingGraphics graphics;
    view->draw(graphics, view->bounds());
    return graphics.calls;
}

inline std::vector<DrawCall> drawMarkers(double width, double height, double brightness = 1.0,
                                         double thickness = 12.0, double scale = 1.0) {
    auto view = std::make_shared<CrosshairView>(Rect{0, 0, width, height});
    view->markerBrightness = brightness;
    view->markerThickness = thickness;
    view->markerScale = scale;
    RecordingGraphics graphics;
    view->draw(graphics, view->bounds());
    return graphics.calls;
}

inline std::vector<DrawCall> callsOfKind(const std::vector<DrawCall>& calls, DrawCall::Kind kind) {
    std::vector<DrawCall> out;
    for (const auto& c : calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// A line of a path: a move followed by one line.
struct Segment {
    Point from;
    Point to;
};

// A segment is formed only where a Move is followed directly by a Line. A Line after another Line,
// and a Move at the end, add nothing. For example, the elements Move, Line, Line give one segment,
// from the Move's point to the first Line's point.
inline std::vector<Segment> segments(const Path& path) {
    std::vector<Segment> out;
    const auto& e = path.elements();
    for (size_t i = 0; i + 1 < e.size(); ++i)
        if (e[i].op == Path::Op::Move && e[i + 1].op == Path::Op::Line)
            out.push_back({e[i].point, e[i + 1].point});
    return out;
}

constexpr double kEps = 1e-9;

inline void expectRectNear(const Rect& actual, const Rect& expected, double eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.width, expected.width, eps);
    EXPECT_NEAR(actual.height, expected.height, eps);
}

// Alpha must equal exactly 1. A colour that kept any translucency fails here even when its red,
// green and blue match.
inline void expectRgb(const Color& actual, double r, double g, double b, double eps = 1e-12) {
    EXPECT_NEAR(actual.red, r, eps);
    EXPECT_NEAR(actual.green, g, eps);
    EXPECT_NEAR(actual.blue, b, eps);
    EXPECT_EQ(actual.alpha, 1.0);
}

} // namespace kelvaro::testing
