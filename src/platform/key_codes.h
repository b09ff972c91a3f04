#pragma once

// Key codes of the key events windows receive (KeyEvent::keyCode): the
// system's virtual key codes, one per key position, whatever the layout. The
// logic names the keys it acts on here; each backend produces these codes (the
// desktop backend from Qt's keys, in virtualKeyCode of desktop/application.cpp).

namespace kelvaro {

inline constexpr int kKeyCodeReturn = 36;
inline constexpr int kKeyCodeTab = 48;
inline constexpr int kKeyCodeEscape = 53;
inline constexpr int kKeyCodeLeftArrow = 123;
inline constexpr int kKeyCodeRightArrow = 124;
inline constexpr int kKeyCodeDownArrow = 125;
inline constexpr int kKeyCodeUpArrow = 126;

} // namespace kelvaro
