/*
 * Gives each input device a keyboard type from its name and ids, and the order of checks decides
 * the result. The two built-in checks run first on the lower-cased name, and the built-in keyboard
 * check also looks at the ids. After them, a non-zero vendor packs vendor and product into one
 * number, and any other device hashes its exact name into the range 50..65535. The helpers in the
 * anonymous namespace exist only to serve keyboardTypeFor.
 */
#include "keyboard/keyboard_identity.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kelvaro {

namespace {

// Copies the text, then lowers it byte by byte; the unsigned char parameter keeps std::tolower
// defined for bytes above 127.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Plain substring search, so the words must already be lower case, and a short word such as
// "hotkeys" matches any name that contains it.
bool containsAny(const std::string& lowerName, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
        return lowerName.find(word) != std::string::npos;
    });
}

bool isComputersOwnKeyboard(const KeyboardDescription& device, const std::string& lowerName) {
    // serio reports the AT keyboard as bus i8042, vendor 1, product 1.
    if (device.vendor == 1u && device.product == 1u)
        return true;
    return containsAny(lowerName, {"at translated set", "at raw set", "at set 1", "i8042",
                                   "cros_ec", "internal", "built-in", "builtin"});
}

bool isComputersButtons(const std::string& lowerName) {
    return containsAny(lowerName,
                       {"power button", "sleep button", "lid switch", "video bus", "gpio-keys",
                        "wmi hotkeys", "extra buttons", "intel hid", "hotkeys"});
}

// FNV-1a, 32 bits: fixed by definition, so a name maps to the same number in
// every build and on every machine.
std::uint32_t nameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

constexpr std::int64_t kFirstExternalType = 50;
constexpr std::int64_t kFirstIdentifiedType = 65536;

} // namespace

std::int64_t keyboardTypeFor(const KeyboardDescription& device) {
    const std::string lowerName = lowerCase(device.name);
    if (isComputersOwnKeyboard(device, lowerName))
        return kBuiltInKeyboardType;
    if (isComputersButtons(lowerName))
        return kBuiltInButtonsType;
    if (device.vendor && *device.vendor != 0) {
        // Masking keeps the product below 65536 so it cannot spill into the vendor part; e.g.
        // vendor 2 with no product gives 2 * 65536 + 0 = 131072.
        const std::int64_t product = device.product ? (*device.product & 0xffffu) : 0;
        return std::int64_t{*device.vendor & 0xffffu} * kFirstIdentifiedType + product;
    }
    // The hash takes device.name as given, not lower-cased, so two names differing only in case
    // can get different types; the modulo keeps the result within 50..65535.
    return kFirstExternalType + nameHash(device.name) % (kFirstIdentifiedType - kFirstExternalType);
}

} // namespace kelvaro
