/*
 * Hides once idle time reaches the timeout while shown, reveals when it drops below while hidden;
 * otherwise nothing.
 */
#include "cursor/idle_rule.h"

namespace kelvaro {

IdleTransition idleTransition(bool isHidden, double idleSeconds, double timeout) {
    if (idleSeconds >= timeout && !isHidden)
        return IdleTransition::Hide;
    if (idleSeconds < timeout && isHidden)
        return IdleTransition::Reveal;
    return IdleTransition::None;
}

} // namespace kelvaro
