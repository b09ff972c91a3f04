/*
 * Checks the chroma key control panel: its window settings, its 41 subviews with their titles,
 * ranges, actions and frames, and what the gradient and thickness views draw. describe turns each
 * view into one line, so a single vector comparison catches any added, moved or reordered control.
 * Another test checks that each value control updates the marker view at once and stores its
 * setting.
 */
#include "chroma/chroma_fixture.h"
#include "chroma/gradient_view.h"
#include "chroma/thickness_indicator_view.h"
#include "platform/graphics/recording_graphics.h"

#include <sstream>

namespace kelvaro {
namespace {

using ControlPanelTest = ChromaFixture;

// One line per control: what it is, its text, its range or action, its frame.
std::string describe(const View& view) {
    // The casts are tried in order and the first match wins, so a view derived from one of these
    // classes is described as that class.
    std::ostringstream out;
    if (auto* b = dynamic_cast<const Button*>(&view)) {
        const char* type = b->type() == Button::Type::Push       ? "push"
                           : b->type() == Button::Type::CheckBox ? "checkbox"
                                                                 : "radio";
        out << type << " \"" << b->title() << "\" -> " << b->actionName();
    } else if (auto* s = dynamic_cast<const Slider*>(&view)) {
        out << "slider " << s->minValue() << ".." << s->maxValue() << " -> " << s->actionName();
    } else if (auto* t = dynamic_cast<const TextField*>(&view)) {
        out << "label \"" << t->stringValue() << "\"";
        // A plain label is not editable, has no border and draws no background; any of these flags
        // adds text that makes the line differ from the expected one.
        if (t->isEditable() || t->isBordered() || t->drawsBackground())
            out << " (not a plain label)";
    } else if (auto* box = dynamic_cast<const Box*>(&view)) {
        out << (box->boxType() == Box::Type::Separator ? "separator" : "box");
    } else if (dynamic_cast<const GradientView*>(&view)) {
        out << "GradientView";
    } else if (dynamic_cast<const ThicknessIndicatorView*>(&view)) {
        out << "ThicknessIndicatorView";
    } else {
        out << "view";
    }
    // The frame is in the content view's coordinates and printed with the stream's default
    // formatting, so 0.1 prints as "0.1".
    const Rect f = view.frame();
    out << " (" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
    return out.str();
}

// The panel must be the pattern window's only child; childWindows holds weak pointers, so the
// entry is compared after lock().
TEST_F(ControlPanelTest, PanelIsAFloatingUtilityPanelAboveThePatternWindow) {
    auto c = launch();
    const Window& panel = *c->controlPanel;
    EXPECT_TRUE(panel.isPanel());
    EXPECT_EQ(panel.title(), "Chroma Key Controls");
    EXPECT_EQ(panel.frame(), (Rect{50, 50, 820, 350}));
    EXPECT_EQ(panel.styleMask(), kWindowStyleTitled | kWindowStyleUtility);
    EXPECT_TRUE(panel.isFloatingPanel());
    EXPECT_EQ(panel.level(), 26);
    EXPECT_EQ(panel.contentView()->frame(), (Rect{0, 0, 820, 350}));
    ASSERT_EQ(c->window()->childWindows().size(), 1u);
    EXPECT_EQ(c->window()->childWindows()[0].lock(), c->controlPanel);
}

// Within a column the radios step down by 30 in y from 240; the four columns start at x 20, 220,
// 420 and 620, under their headings at y 270.
TEST_F(ControlPanelTest, AllControlsInTheirOrderAndFrames) {
    auto c = launch();
    const std::vector<std::string> expected = {
        R"x(push "Exit" -> closeTool (20, 310, 80, 25))x",
        R"x(push "Hide Controls (Press ESC to return)" -> toggleControls (110, 310, 250, 25))x",
        R"x(label "Solid Colors:" (20, 270, 180, 20))x",
        R"x(label "Classic Patterns:" (220, 270, 180, 20))x",
        R"x(label "Geometry & Align:" (420, 270, 180, 20))x",
        R"x(label "Display Tests:" (620, 270, 180, 20))x",
        R"x(radio "White" -> updateSettings (20, 240, 200, 20))x",
        R"x(radio "Dark Grey" -> updateSettings (20, 210, 200, 20))x",
        R"x(radio "Light Grey" -> updateSettings (20, 180, 200, 20))x",
        R"x(radio "Red" -> updateSettings (20, 150, 200, 20))x",
        R"x(radio "Green" -> updateSettings (20, 120, 200, 20))x",
        R"x(radio "Blue" -> updateSettings (20, 90, 200, 20))x",
        R"x(radio "SMPTE 100% Bars" -> updateSettings (220, 240, 200, 20))x",
        R"x(radio "SMPTE 70% Bars" -> updateSettings (220, 210, 200, 20))x",
        R"x(radio "PLUGE" -> updateSettings (220, 180, 200, 20))x",
        R"x(radio "Grayscale Ramp" -> updateSettings (220, 150, 200, 20))x",
        R"x(radio "Color Gradient" -> updateSettings (220, 120, 200, 20))x",
        R"x(radio "Alignment Grid" -> updateSettings (420, 240, 200, 20))x",
        R"x(radio "Circle Hatch" -> updateSettings (420, 210, 200, 20))x",
        R"x(radio "Safe Area Guides" -> updateSettings (420, 180, 200, 20))x",
        R"x(radio "Focus Star" -> updateSettings (420, 150, 200, 20))x",
        R"x(radio "VFX Tracking Markers" -> updateSettings (420, 120, 200, 20))x",
        R"x(radio "Checkerboard" -> updateSettings (620, 240, 200, 20))x",
        R"x(radio "Motion Blur Test" -> updateSettings (620, 210, 200, 20))x",
        R"x(radio "Focus: Pixel Grid" -> updateSettings (620, 180, 200, 20))x",
        R"x(radio "Focus: Line Pairs" -> updateSettings (620, 150, 200, 20))x",
        R"x(radio "ISO Resolution Chart" -> updateSettings (620, 120, 200, 20))x",
        R"x(separator (20, 65, 780, 1))x",
        R"x(label "Brightness:" (20, 20, 70, 20))x",
        R"x(slider 10..100 -> updateSettings (90, 20, 120, 20))x",
        R"x(label "100%" (215, 20, 40, 20))x",
        R"x(separator (260, 10, 1, 50))x",
        R"x(checkbox "Show Tracking Markers" -> updateSettings (280, 40, 200, 20))x",
        R"x(label "Color:" (280, 20, 40, 20))x",
        R"x(slider 0..1 -> updateSettings (325, 20, 120, 20))x",
        R"x(GradientView (330, 13, 110, 6))x",
        R"x(label "Thick:" (460, 20, 45, 20))x",
        R"x(slider 2..40 -> updateSettings (510, 20, 100, 20))x",
        R"x(ThicknessIndicatorView (510, 13, 100, 6))x",
        R"x(label "Size:" (630, 20, 35, 20))x",
        R"x(slider 0.1..3 -> updateSettings (670, 20, 100, 20))x",
    };
    std::vector<std::string> actual;
    for (const auto& view : c->controlPanel->contentView()->subviews())
        actual.push_back(describe(*view));
    EXPECT_EQ(actual, expected);

    // Ties the named members to their places: two buttons and four headings come before the 21
    // radios at 6 to 26, and the value sliders sit at 29, 34, 37 and 40.
    const auto& views = c->controlPanel->contentView()->subviews();
    ASSERT_EQ(views.size(), 41u);
    EXPECT_EQ(views[29], c->brightnessSlider);
    EXPECT_EQ(views[30], c->brightnessValueLabel);
    EXPECT_EQ(views[32], c->crosshairCheckbox);
    EXPECT_EQ(views[34], c->crosshairColorSlider);
    EXPECT_EQ(views[37], c->crosshairThicknessSlider);
    EXPECT_EQ(views[40], c->crosshairSizeSlider);
    for (size_t i = 0; i < 21; ++i)
        EXPECT_EQ(views[6 + i], c->patternRadios[i]);
}

// Checking the box shows crosshairView and stores true before any slider moves.
TEST_F(ControlPanelTest, EveryValueControlAppliesTheSettingsAtOnce) {
    auto c = launch();
    c->crosshairCheckbox->performClick();
    EXPECT_FALSE(c->crosshairView->isHidden());
    EXPECT_TRUE(stored("lastChromaCrosshair")->asBool());

    const int redraws = c->crosshairView->displayRequests();
    c->crosshairColorSlider->setDoubleValueFromUser(0.4);
    c->crosshairThicknessSlider->setDoubleValueFromUser(2);
    c->crosshairSizeSlider->setDoubleValueFromUser(0.1);
    EXPECT_DOUBLE_EQ(c->crosshairView->markerBrightness, 0.4);
    EXPECT_DOUBLE_EQ(c->crosshairView->markerThickness, 2);
    EXPECT_DOUBLE_EQ(c->crosshairView->markerScale, 0.1);
    // Each of the three slider moves requests exactly one redraw of the crosshair view, three in
    // all.
    EXPECT_EQ(c->crosshairView->displayRequests(), redraws + 3);
    EXPECT_DOUBLE_EQ(stored("lastChromaCrosshairSize")->asNumber(), 0.1);

    c->crosshairCheckbox->performClick();
    EXPECT_TRUE(c->crosshairView->isHidden());
}

// The view draws in its own bounds, 110 by 6 at the origin, not in its frame: first a black to
// white gradient at angle 0, then a 1-wide dark grey outline of the same rectangle.
TEST_F(ControlPanelTest, GradientSwatchRunsBlackToWhiteInADarkGreyFrame) {
    GradientView view({330, 13, 110, 6});
    RecordingGraphics g;
    view.draw(g, view.bounds());
    ASSERT_EQ(g.calls.size(), 2u);
    EXPECT_EQ(g.calls[0].kind, DrawCall::Kind::Gradient);
    EXPECT_EQ(g.calls[0].rect, (Rect{0, 0, 110, 6}));
    EXPECT_EQ(g.calls[0].stops, (std::vector<Color>{Color::blackColor(), Color::whiteColor()}));
    EXPECT_EQ(g.calls[0].angle, 0);
    EXPECT_EQ(g.calls[1].kind, DrawCall::Kind::StrokePath);
    EXPECT_EQ(g.calls[1].path.elements(), Path::rect({0, 0, 110, 6}).elements());
    EXPECT_EQ(g.calls[1].color, Color::darkGrayColor());
    EXPECT_EQ(g.calls[1].lineWidth, 1);
}

// The wedge is one light grey filled triangle from a point on the left edge to both right corners;
// both cases put that point at half the height less one, 2 for height 6 and 9 for height 20.
TEST_F(ControlPanelTest, ThicknessWedgeIsWidestAtItsRightEnd) {
    struct Case {
        Rect frame;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {{510, 13, 100, 6}, {{0, 2}, {100, 6}, {100, 0}}},
        {{0, 0, 40, 20}, {{0, 9}, {40, 20}, {40, 0}}},
    };
    for (const Case& c : cases) {
        ThicknessIndicatorView view(c.frame);
        RecordingGraphics g;
        view.draw(g, view.bounds());
        ASSERT_EQ(g.calls.size(), 1u);
        EXPECT_EQ(g.calls[0].kind, DrawCall::Kind::FillPath);
        EXPECT_EQ(g.calls[0].color, Color::lightGrayColor());
        // Built point by point in the expected order, since the path elements are compared as a
        // sequence.
        Path expected;
        expected.moveTo(c.points[0]);
        expected.lineTo(c.points[1]);
        expected.lineTo(c.points[2]);
        expected.close();
        EXPECT_EQ(g.calls[0].path.elements(), expected.elements());
    }
}

} // namespace
} // namespace kelvaro
