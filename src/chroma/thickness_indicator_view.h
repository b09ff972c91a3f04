#pragma once

// The wedge under the marker thickness slider: a point at the left edge that
// widens to the full height at the right. It draws from its bounds alone.

#include "platform/ui/view.h"

namespace kelvaro {

class ThicknessIndicatorView : public View {
public:
    using View::View;

    bool drawsItself() const override { return true; }
    void draw(Graphics& graphics, const Rect& dirty) override;
};

} // namespace kelvaro
