#pragma once

// The screens service: the main screen's frame and visible frame.

#include "platform/geometry.h"

#include <optional>

namespace kelvaro {

struct Screen {
    Rect frame;
    Rect visibleFrame;
};

class Screens {
public:
    virtual ~Screens() = default;
    virtual std::optional<Screen> mainScreen() const = 0;
};

} // namespace kelvaro
