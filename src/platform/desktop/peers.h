#pragma once

// Desktop backend: widget peers of the view models.
// Implements: one Qt widget per view model, placed at the model's frame with y
// flipped once, here (qt_y = parent height - (y + height)); labels (QLabel, rich
// text for styled runs, background and corner radius painted by the peer),
// editable text fields (QLineEdit), push buttons (focused by Tab, never by a
// click), check boxes and radio buttons (the model decides every state: Qt never
// toggles or groups them itself), sliders (QSlider over the model's double range
// in fine steps, a click jumps to the pointer), pop-up buttons (QComboBox with
// separators); the wheel moves no slider and no pop-up; separator boxes
// (QFrame lines) and titled boxes (QGroupBox), and custom views painting through
// QtGraphics. Hidden, enabled, alpha (animated inside an animation group),
// fonts at the model's size and weight, named colours from the palette.
// User input goes through the model's own calls: performClick(),
// setDoubleValueFromUser(), selectItemFromUser(), setStringValueFromUser().
// Custom views redraw the part asked for (the whole view when asked to redraw
// without a rectangle), and a view whose drawing is opaque is painted without
// the window background below it. KELVARO_PAINT_LOG names a file that receives
// one line for each paint of a view that draws itself (for tests).
// Does not implement: bezels of non-editable fields, text wrapping, partial
// redraw of controls (their requests repaint the whole control).

#include "platform/graphics/color.h"
#include "platform/ui/controls.h"

#include <QColor>
#include <QFont>

#include <memory>

class QWidget;
class QPalette;

namespace kelvaro::desktop {

// Builds the peer of a view and of all its subviews as a child of parent;
// the parent's owner deletes it. The view is kept alive by its peer.
QWidget* createPeer(const std::shared_ptr<View>& view, QWidget* parent);

// The application's font at the model's size (points are pixels) and weight.
QFont qtFont(const Font& font);
// Named colours follow the palette; the others are taken by components.
QColor qtColor(const Color& color, const QPalette& palette);

// While alive, alpha changes made to models animate over the given duration.
class AnimationScope {
public:
    explicit AnimationScope(double seconds);
    ~AnimationScope();
    AnimationScope(const AnimationScope&) = delete;
    AnimationScope& operator=(const AnimationScope&) = delete;

private:
    double previous_;
};

} // namespace kelvaro::desktop
