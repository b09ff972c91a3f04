#pragma once

// Desktop backend: the way out of a tinted screen, for `kelvaro --reset`.
// Implements: every CRTC of the X display given the ramps a run saved as its
// own in the runtime folder, where that file holds ramps of the CRTC's size,
// and linear ramps otherwise; the file removed afterwards, unless a Kelvaro
// runs on the display (its instance lock is taken): the file is that run's
// record of the display's own colour, which its guardian needs if it is
// killed. While no Kelvaro runs, the instance lock is held for the reset, so
// that a start in the same moment waits for it.
// Does not implement: telling a running Kelvaro anything (it keeps its
// settings and sets them again when they or the display change), Wayland.

#include "platform/error_sink.h"

namespace kelvaro::desktop {

struct DisplayReset {
    // Displays in use given the saved ramps, and given linear ones.
    int fromSaved = 0;
    int linear = 0;
    bool otherRunning = false;
    // Nothing was reset.
    bool failed = false;
    // The X display named by DISPLAY could not be opened; nothing was tried.
    bool noDisplay = false;
};

// On the X display named by DISPLAY, which also names the saved file and the
// instance lock. A saved file that could not be read, and why nothing could be
// reset, are said on errors.
DisplayReset resetDisplayColour(const ErrorSink& errors = writeErrorLine);

} // namespace kelvaro::desktop
