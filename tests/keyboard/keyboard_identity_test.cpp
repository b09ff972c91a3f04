// Keyboard types from device descriptions as the X server gives them.

#include "keyboard/keyboard_identity.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvaro {
namespace {

struct Case {
    KeyboardDescription device;
    std::int64_t expected; // -1: any external type (50 or more)
};

constexpr std::int64_t kExternal = -1;

TEST(KeyboardIdentity, TypesFromDeviceDescriptions) {
    const Case cases[] = {
        // The computer's own keyboard.
        {{"AT Translated Set 2 keyboard", 1, 1}, 40},
        {{"AT Translated Set 2 keyboard", std::nullopt, std::nullopt}, 40},
        {{"AT Raw Set 2 keyboard", 1, 6}, 40},
        {{"Some odd serio keyboard", 1, 1}, 40},
        {{"Apple Inc. Apple Internal Keyboard / Trackpad", 0x05ac, 0x0262}, 40},
        {{"Built-in Keyboard", 0x1234, 0x5678}, 40},
        {{"cros_ec", 0, 0}, 40},
        // Its buttons and hot keys.
        {{"Power Button", 0, 1}, 41},
        {{"Sleep Button", 0, 3}, 41},
        {{"Video Bus", 0, 6}, 41},
        {{"ThinkPad Extra Buttons", 0x17aa, 0x5054}, 41},
        {{"Dell WMI hotkeys", 0, 0}, 41},
        {{"Intel HID events", 0, 0}, 41},
        // Plugged in: vendor and product.
        {{"Logitech USB Receiver", 0x046d, 0xc52b}, 0x046dc52b},
        {{"Logitech USB Receiver Keyboard", 0x046d, 0xc52b}, 0x046dc52b},
        {{"Keychron K2", 0x05ac, 0x024f}, 0x05ac024f},
        {{"Apple Magic Keyboard", 0x004c, 0x0267}, 0x004c0267},
        {{"USB Keyboard", 0x0001, 0x0002}, 0x00010002},
        // No ids: still external, by name.
        {{"Virtual core XTEST keyboard", std::nullopt, std::nullopt}, kExternal},
        {{"ydotoold virtual device", 0, 0}, kExternal},
        {{"", std::nullopt, std::nullopt}, kExternal},
    };
    for (const auto& c : cases) {
        const std::int64_t type = keyboardTypeFor(c.device);
        if (c.expected == kExternal) {
            EXPECT_GE(type, 50) << c.device.name;
            EXPECT_LT(type, 65536) << c.device.name;
        } else {
            EXPECT_EQ(type, c.expected) << c.device.name;
        }
    }
}

TEST(KeyboardIdentity, NamesWithoutIdsKeepTheirTypeAndMostlyDiffer) {
    // Fixed by the hash's definition, so the same after a restart or on another machine.
    EXPECT_EQ(keyboardTypeFor({"Keychron K2", std::nullopt, std::nullopt}),
              keyboardTypeFor({"Keychron K2", 0, 0}));
    EXPECT_EQ(keyboardTypeFor({"a", std::nullopt, std::nullopt}), 50 + 0xe40c292cu % 65486);

    std::set<std::int64_t> types;
    const char* names[] = {"Keychron K2", "Keychron K3", "Dell KB216", "HHKB",      "Foot pedal",
                           "Stream Deck", "MX Keys",     "K380",       "Ergodox EZ"};
    for (const char* name : names)
        types.insert(keyboardTypeFor({name, std::nullopt, std::nullopt}));
    EXPECT_EQ(types.size(), std::size(names));
}

} // namespace
} // namespace kelvaro
