#pragma once

// The tracking-marker overlay drawn over the pattern: a plus at the
// centre and four smaller ones 150 points in from the corners, transparent elsewhere.

#include "platform/ui/view.h"

namespace kelvaro {

class CrosshairView : public View {
public:
    using View::View;

    bool drawsItself() const override { return true; }
    void draw(Graphics& graphics, const Rect& dirty) override;

    double markerBrightness = 1.0; // grey level, 0 black to 1 white, drawn at alpha 0.8
    double markerThickness = 12.0; // line width in points
    double markerScale = 1.0;      // multiplier of the arm lengths 80 and 50
};

} // namespace kelvaro
