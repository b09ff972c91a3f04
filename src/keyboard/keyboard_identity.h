#pragma once

// The keyboard type of an input device: a stable integer per kind of physical
// keyboard computed from what the display server tells about the device (its
// name and its vendor and product ids), so that the same keyboard gets the same
// type across replugs and restarts. Two keyboards of the same model are one
// kind and share a type. Reading the device is the key tap's job.

#include <cstdint>
#include <optional>
#include <string>

namespace kelvaro {

struct KeyboardDescription {
    std::string name;
    // The "Device Product ID" property: USB or Bluetooth vendor and product, the
    // bus's own numbers for serio and platform devices; absent on virtual devices.
    std::optional<std::uint32_t> vendor;
    std::optional<std::uint32_t> product;
};

// Types below 50 are the computer's own keys, which keep working while the block
// is on and nothing is paired; 50 and above are keyboards plugged into it.
//
//   40  the computer's own keyboard: serio/i8042 keyboards ("AT Translated Set 2
//       keyboard", "AT Raw Set 2 keyboard", "AT Set 1 keyboard", names with
//       "i8042"), the serio id 0001:0001, Chromebook "cros_ec" keyboards, and any
//       device whose name says "Internal", "Built-in" or "Builtin" (internal USB
//       keyboards of notebooks that name themselves so)
//   41  the computer's buttons and hot keys: "Power Button", "Sleep Button",
//       "Lid Switch", "Video Bus", "gpio-keys", and names with "WMI hotkeys",
//       "Extra Buttons", "Intel HID" or "hotkeys"
//   vendor * 65536 + product  (65536 and above)
//       every other device with a non-zero vendor: USB, Bluetooth, receivers;
//       e.g. 046d:c52b gives 74302763
//   50 .. 65535
//       every other device (no ids, or vendor 0: virtual and unknown keyboards):
//       50 + a hash (FNV-1a) of the exact name modulo 65486
//
// Name checks ignore case. The built-in rules win over the ids, so a notebook's
// internal USB keyboard that says "Internal" stays below 50.
std::int64_t keyboardTypeFor(const KeyboardDescription& device);

inline constexpr std::int64_t kBuiltInKeyboardType = 40;
inline constexpr std::int64_t kBuiltInButtonsType = 41;

} // namespace kelvaro
