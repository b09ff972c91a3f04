/*
 * The first listed screen is the main one; an empty list gives none.
 */
#include "platform/headless/screens.h"

namespace kelvaro::headless {

std::optional<Screen> HeadlessScreens::mainScreen() const {
    if (screens.empty())
        return std::nullopt;
    return screens.front();
}

} // namespace kelvaro::headless
