#pragma once

namespace kelvaro {

// What one idle check does, given whether this app has hidden the pointer, the
// seconds since the pointer last moved, and the timeout in seconds.
enum class IdleTransition {
    None,
    Hide,   // idle long enough while visible: warp to the corner and hide
    Reveal, // moved again while hidden: the platform has shown it; only the flag clears
};

IdleTransition idleTransition(bool isHidden, double idleSeconds, double timeout);

} // namespace kelvaro
