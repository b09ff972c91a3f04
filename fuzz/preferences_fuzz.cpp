// The preference file loader and every typed read the application makes from it.

#include "app/preference_keys.h"
#include "color/presets.h"
#include "keyboard/key_decision.h"
#include "platform/file_preferences.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PropertyDictionary values;
    std::map<std::string, std::string> unknown;
    if (!parsePreferencesJson(text, values, unknown))
        return 0;

    MemoryPreferences store;
    for (const auto& [key, value] : values)
        store.setObject(key, value);

    // The reads of the start-up sequence, the presets, the key tap and the chroma panel.
    volatile double sink = store.doubleForKey(keys::CursorTimeout);
    sink = sink + store.boolForKey(keys::NeverHide) + store.boolForKey(keys::RunAtStartup);
    sink = sink + (store.objectForKey(keys::EnableColorCorrection).has_value() ? 1 : 0);
    sink = sink + store.stringForKey(keys::SavedPreset).value_or("ZAVU").size();
    for (const char* key : {keys::CustomRed, keys::CustomGreen, keys::CustomBlue, keys::CustomGamma,
                            keys::CustomBright, "lastChromaCrosshairColor",
                            "lastChromaCrosshairThickness", "lastChromaCrosshairSize"})
        sink = sink + numberOr(store.find(key), 1.0);
    sink = sink + store.stringForKey("lastChromaPattern").value_or("Dark Grey").size();
    sink =
        sink + store.doubleForKey("lastChromaBrightness") + store.boolForKey("lastChromaCrosshair");
    const PropertyValue* storedPresets = store.find(keys::CustomColorPresets);
    if (auto presets = customPresetTable(storedPresets)) {
        for (const std::string& name : sortedPresetNames(*presets))
            sink = sink + presetSettings(presets->at(name)).gamma + trimmedPresetName(name).size();
        // What is written back reads back as the same table, and over the
        // stored value it changes nothing, the unreadable entries included.
        const PropertyValue written = customPresetValue(*presets);
        if (customPresetTable(&written) != presets ||
            customPresetValue(*presets, storedPresets) != *storedPresets)
            std::abort();
    }
    if (const PropertyValue* paired = store.find(keys::AllowedKBID); paired && paired->isString())
        sink = sink + parseKeyboardType(paired->asString()).value_or(0);

    // Writing the store and reading it back loses nothing.
    PropertyDictionary again;
    std::map<std::string, std::string> againUnknown;
    if (!parsePreferencesJson(preferencesToJson(values, unknown), again, againUnknown) ||
        again != values || againUnknown.size() != unknown.size())
        std::abort();
    return 0;
}
