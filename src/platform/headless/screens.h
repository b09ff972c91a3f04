#pragma once

// Headless backend: screens.
// Implements: Screens from a list a test sets; the first is the main screen, and
// an empty list means no screen (one 1920x1080 screen by default).

#include "platform/screens.h"

#include <optional>
#include <vector>

namespace kelvaro::headless {

class HeadlessScreens : public Screens {
public:
    std::optional<Screen> mainScreen() const override;
    std::vector<Screen> screens{{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}}};
};

} // namespace kelvaro::headless
