#pragma once

// The keys of the preference store that the main window reads and writes.

#include "platform/preferences.h"

namespace kelvaro::keys {

inline constexpr const char* CursorTimeout = "CursorTimeout";
inline constexpr const char* NeverHide = "NeverHide";
inline constexpr const char* KBLock = "KBLock";
inline constexpr const char* AllowedKBID = "AllowedKBID";
inline constexpr const char* RunAtStartup = "RunAtStartup";
inline constexpr const char* EnableColorCorrection = "EnableColorCorrection";
inline constexpr const char* SavedPreset = "SavedPreset";
inline constexpr const char* CustomColorPresets = "CustomColorPresets";
inline constexpr const char* CustomRed = "CustomRed";
inline constexpr const char* CustomGreen = "CustomGreen";
inline constexpr const char* CustomBlue = "CustomBlue";
inline constexpr const char* CustomGamma = "CustomGamma";
inline constexpr const char* CustomBright = "CustomBright";

} // namespace kelvaro::keys

namespace kelvaro {

// "EnableColorCorrection": a boolean; absent or of another type counts as true.
inline bool colorCorrectionEnabled(const Preferences& defaults) {
    const PropertyValue* v = defaults.find(keys::EnableColorCorrection);
    return !(v && v->isBool()) || v->asBool();
}

} // namespace kelvaro
