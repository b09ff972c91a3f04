#pragma once

// Desktop backend: a plain-text description of what is on screen.
// Implements: describeWidgets(), one line per visible widget of every visible
// top-level window, depth-first in stacking order: its kind, its text as shown
// (rich text as plain text), its geometry in its window, and its state
// (checked, value, disabled). Black-box tests read it to see what a person
// would see; nothing in the application depends on it.
// Does not implement: hidden widgets, pixels (tests take screenshots for those).

#include <string>

namespace kelvaro::desktop {

std::string describeWidgets();

} // namespace kelvaro::desktop
