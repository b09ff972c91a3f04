#include "color/presets.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace kelvaro {

namespace {

struct EntryKey {
    const char* key;
    double ColorSettings::*field;
    double fallback;
};

const EntryKey kEntryKeys[] = {
    {"red", &ColorSettings::red, 100},       {"green", &ColorSettings::green, 100},
    {"blue", &ColorSettings::blue, 100},     {"gamma", &ColorSettings::gamma, 50},
    {"bright", &ColorSettings::bright, 100},
};

bool isBlank(utf8proc_int32_t c) {
    switch (c) {
    case 0x09: // TAB
    case 0x0A: // LF
    case 0x0B: // VT
    case 0x0C: // FF
    case 0x0D: // CR
    case 0x85: // NEL
        return true;
    default:
        break;
    }
    const utf8proc_category_t category = utf8proc_category(c);
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
           category == UTF8PROC_CATEGORY_ZP;
}

// A stored entry as a preset: a dictionary of numbers, or nothing.
std::optional<PresetEntry> storedPresetEntry(const PropertyValue& stored) {
    if (!stored.isDictionary())
        return std::nullopt;
    PresetEntry entry;
    for (const auto& [key, number] : stored.asDictionary()) {
        if (!number.isNumber())
            return std::nullopt;
        entry[key] = number.asNumber();
    }
    return entry;
}

} // namespace

std::optional<ColorSettings> fixedPresetSettings(std::string_view name) {
    for (const BuiltInPreset& preset : kFixedPresets)
        if (preset.name == name)
            return preset.settings;
    return std::nullopt;
}

std::optional<CustomPresetTable> customPresetTable(const PropertyValue* stored) {
    if (!stored || !stored->isDictionary())
        return std::nullopt;
    CustomPresetTable table;
    for (const auto& [name, entryValue] : stored->asDictionary())
        if (auto entry = storedPresetEntry(entryValue))
            table.emplace(name, std::move(*entry));
    return table;
}

PropertyValue customPresetValue(const CustomPresetTable& table, const PropertyValue* stored) {
    PropertyDictionary presets;
    // An entry that does not read as a preset may come from a hand edit or
    // another version of Kelvaro; it goes back as it came, so that saving or
    // deleting one preset never costs the user another.
    if (stored && stored->isDictionary())
        for (const auto& [name, entryValue] : stored->asDictionary())
            if (!storedPresetEntry(entryValue))
                presets.emplace(name, entryValue);
    for (const auto& [name, entry] : table) {
        PropertyDictionary values;
        for (const auto& [key, number] : entry)
            values[key] = PropertyValue(number);
        presets[name] = PropertyValue(std::move(values));
    }
    return PropertyValue(std::move(presets));
}

ColorSettings presetSettings(const PresetEntry& entry) {
    ColorSettings settings;
    for (const EntryKey& k : kEntryKeys) {
        auto it = entry.find(k.key);
        settings.*k.field = it != entry.end() && !std::isnan(it->second) ? it->second : k.fallback;
    }
    return settings;
}

PresetEntry presetEntry(const ColorSettings& settings) {
    PresetEntry entry;
    for (const EntryKey& k : kEntryKeys)
        entry[k.key] = settings.*k.field;
    return entry;
}

double numberOr(const PropertyValue* stored, double fallback) {
    if (!stored || !stored->isNumber() || std::isnan(stored->asNumber()))
        return fallback;
    return stored->asNumber();
}

std::string composedForm(std::string_view text) {
    if (text.empty())
        return {};
    utf8proc_uint8_t* composed = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &composed,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(composed, &std::free);
    if (length < 0)
        return std::string(text);
    return std::string(reinterpret_cast<const char*>(composed), static_cast<size_t>(length));
}

bool presetNameLess(std::string_view a, std::string_view b) {
    // For valid UTF-8, byte order is scalar-value order, and std::string
    // compares its bytes as unsigned.
    const std::string ca = composedForm(a);
    const std::string cb = composedForm(b);
    if (ca != cb)
        return ca < cb;
    return a < b;
}

std::vector<std::string> sortedPresetNames(const CustomPresetTable& table) {
    // Each name's composed form once, rather than once per comparison.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(table.size());
    for (const auto& entry : table)
        keyed.emplace_back(composedForm(entry.first), entry.first);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> names;
    names.reserve(keyed.size());
    for (auto& [composed, name] : keyed)
        names.push_back(std::move(name));
    return names;
}

std::string trimmedPresetName(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    // Scan forward once: the start of the first non-blank character and the
    // end of the last one. Bytes that are not valid UTF-8 count as non-blank.
    utf8proc_ssize_t first = -1;
    utf8proc_ssize_t end = 0;
    for (utf8proc_ssize_t i = 0; i < size;) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(bytes + i, size - i, &c);
        const bool blank = n > 0 && isBlank(c);
        if (n <= 0)
            n = 1;
        if (!blank) {
            if (first < 0)
                first = i;
            end = i + n;
        }
        i += n;
    }
    if (first < 0)
        return {};
    return std::string(text.substr(static_cast<size_t>(first), static_cast<size_t>(end - first)));
}

} // namespace kelvaro
