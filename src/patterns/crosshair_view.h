#pragma once

// The tracking-marker overlay drawn over the pattern.

#include "platform/ui/view.h"

namespace kelvaro {

class CrosshairView : public View {
public:
    using View::View;

    bool drawsItself() const override { return true; }
    void draw(Graphics& graphics, const Rect& dirty) override;

    double markerBrightness = 1.0;
    double markerThickness = 12.0;
    double markerScale = 1.0;
};

} // namespace kelvaro
