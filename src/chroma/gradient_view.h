#pragma once

// The swatch under the marker brightness slider: black on the left, white on the
// right, in a one-point dark grey frame. It draws from its bounds alone.

#include "platform/ui/view.h"

namespace kelvaro {

class GradientView : public View {
public:
    using View::View;

    bool drawsItself() const override { return true; }
    void draw(Graphics& graphics, const Rect& dirty) override;
};

} // namespace kelvaro
