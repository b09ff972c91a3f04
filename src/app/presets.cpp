// Colour presets: the preset menu, the "+", "-" and "Reset" buttons and the
// "Custom" slot.

#include "color/presets.h"
#include "app/app_delegate.h"
#include "app/preference_keys.h"
#include "platform/ui/alert.h"

#include <algorithm>

namespace kelvaro {

namespace {

// This has to match the first entry of builtInPresets exactly, because resetColors and
// deleteCustomPreset select the menu item by this title.
constexpr const char* kNormalPreset = "Normal (Default)";

// Since no action is sent, moving the sliders here does not reach colorSliderChanged and does not
// overwrite the Custom slot; presetChanged applies the new values itself.
void setSliders(AppDelegate& app, const ColorSettings& s) {
    // From code: the sliders clamp the values, and no action is sent.
    app.redSlider->setDoubleValue(s.red);
    app.greenSlider->setDoubleValue(s.green);
    app.blueSlider->setDoubleValue(s.blue);
    app.gammaSlider->setDoubleValue(s.gamma);
    app.brightnessSlider->setDoubleValue(s.bright);
}

ColorSettings sliderSettings(const AppDelegate& app) {
    return {app.redSlider->doubleValue(), app.greenSlider->doubleValue(),
            app.blueSlider->doubleValue(), app.gammaSlider->doubleValue(),
            app.brightnessSlider->doubleValue()};
}

// Any missing key falls back to the number given here: gamma 50 and the other four 100.
ColorSettings customSlot(const Preferences& defaults) {
    return {numberOr(defaults.find(keys::CustomRed), 100),
            numberOr(defaults.find(keys::CustomGreen), 100),
            numberOr(defaults.find(keys::CustomBlue), 100),
            numberOr(defaults.find(keys::CustomGamma), 50),
            numberOr(defaults.find(keys::CustomBright), 100)};
}

std::optional<CustomPresetTable> storedCustomPresets(const Preferences& defaults) {
    return customPresetTable(defaults.find(keys::CustomColorPresets));
}

// The whole table is written back under one key, so each save or delete rewrites every custom
// preset.
void storeCustomPresets(Preferences& defaults, const CustomPresetTable& presets) {
    PropertyValue value = customPresetValue(presets, defaults.find(keys::CustomColorPresets));
    defaults.setObject(keys::CustomColorPresets, std::move(value));
}

bool isBuiltIn(const AppDelegate& app, const std::string& name) {
    return std::find(app.builtInPresets.begin(), app.builtInPresets.end(), name) !=
           app.builtInPresets.end();
}

void showRefusal(Application& application, const char* message, const char* information) {
    Alert alert;
    alert.messageText = message;
    alert.informativeText = information;
    alert.style = Alert::Style::Warning;
    application.runModal(alert);
}

} // namespace

// A name is looked up as a fixed preset first, then as "Custom", then among the stored custom
// presets, so a fixed name always takes precedence.
void AppDelegate::presetChanged() {
    const std::optional<std::string> name = presetPopup->titleOfSelectedItem();
    if (!name)
        return;
    Preferences& defaults = platform_.defaults;

    if (auto fixed = fixedPresetSettings(*name)) {
        setSliders(*this, *fixed);
    } else if (*name == kCustomPresetName) {
        setSliders(*this, customSlot(defaults));
    } else if (auto presets = storedCustomPresets(defaults)) {
        // A name that is no longer stored leaves the sliders as they are.
        if (auto it = presets->find(*name); it != presets->end())
            setSliders(*this, presetSettings(it->second));
    }

    // The name is stored even when no stored preset matched, so the next start sees the same
    // title.
    defaults.setString(keys::SavedPreset, *name);
    applyColorCorrection();
}

void AppDelegate::resetColors() {
    presetPopup->selectItemWithTitle(kNormalPreset);
    presetChanged();
}

// Removing the items clears the selection, so the selected title is read beforehand; the separator
// and the sorted custom names are added only when at least one custom preset is stored.
void AppDelegate::loadPresets(bool selectCurrent) {
    const std::optional<std::string> current = presetPopup->titleOfSelectedItem();

    presetPopup->removeAllItems();
    presetPopup->addItemsWithTitles(builtInPresets);
    const auto presets = storedCustomPresets(platform_.defaults);
    if (presets && !presets->empty()) {
        presetPopup->addSeparatorItem();
        for (const std::string& name : sortedPresetNames(*presets))
            presetPopup->addItemWithTitle(name);
    }

    // The old title is selected again only if it is still in the rebuilt menu; callers that pass
    // false pick an item themselves right after.
    if (selectCurrent && current) {
        const auto titles = presetPopup->itemTitles();
        if (std::find(titles.begin(), titles.end(), *current) != titles.end())
            presetPopup->selectItemWithTitle(*current);
    }
}

void AppDelegate::saveCustomPreset() {
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 24});
    Alert alert;
    alert.messageText = "Save Custom Preset";
    alert.informativeText = "Enter a name for this color preset:";
    alert.addButtonWithTitle("Save");
    alert.addButtonWithTitle("Cancel");
    alert.accessory = field;
    // Only Save, the first button, continues; Cancel leaves everything as it was.
    if (platform_.application.runModal(alert) != kAlertFirstButtonReturn)
        return;

    // Stored composed, so that one name typed two ways is one preset, and a
    // look-alike of a built-in name (a kelvin sign for "K") is refused.
    const std::string name = composedForm(trimmedPresetName(field->stringValue()));
    // A name that is empty after trimming is dropped without a message.
    if (name.empty())
        return;
    if (isBuiltIn(*this, name)) {
        showRefusal(platform_.application, "Error", "You cannot overwrite a built-in preset.");
        return;
    }

    Preferences& defaults = platform_.defaults;
    // With no readable table stored, the new preset starts a table of its own.
    CustomPresetTable presets = storedCustomPresets(defaults).value_or(CustomPresetTable{});
    // An older spelling of the same name (stored decomposed) is replaced too.
    std::erase_if(presets, [&](const auto& entry) { return composedForm(entry.first) == name; });
    // The preset stores the sliders as they stand now.
    presets[name] = presetEntry(sliderSettings(*this));
    storeCustomPresets(defaults, presets);

    // Rebuilding before selecting makes sure the new name is in the menu; presetChanged then
    // applies the values and stores the name as SavedPreset.
    loadPresets(false);
    presetPopup->selectItemWithTitle(name);
    presetChanged();
}

void AppDelegate::deleteCustomPreset() {
    const std::optional<std::string> name = presetPopup->titleOfSelectedItem();
    if (!name)
        return;
    if (isBuiltIn(*this, *name)) {
        showRefusal(platform_.application, "Cannot Delete", "Built-in presets cannot be deleted.");
        return;
    }

    Preferences& defaults = platform_.defaults;
    CustomPresetTable presets = storedCustomPresets(defaults).value_or(CustomPresetTable{});
    // Erasing a name that is not stored changes nothing, but the table is still written back.
    presets.erase(*name);
    storeCustomPresets(defaults, presets);

    loadPresets(false);
    presetPopup->selectItemWithTitle(kNormalPreset);
    presetChanged();
}

// Any hand move of a slider switches the menu to "Custom" and stores all five values, so the
// Custom slot that customSlot reads always holds the last settings made by hand.
void AppDelegate::colorSliderChanged() {
    presetPopup->selectItemWithTitle(std::string(kCustomPresetName));

    Preferences& defaults = platform_.defaults;
    defaults.setString(keys::SavedPreset, std::string(kCustomPresetName));
    const ColorSettings s = sliderSettings(*this);
    defaults.setDouble(keys::CustomRed, s.red);
    defaults.setDouble(keys::CustomGreen, s.green);
    defaults.setDouble(keys::CustomBlue, s.blue);
    defaults.setDouble(keys::CustomGamma, s.gamma);
    defaults.setDouble(keys::CustomBright, s.bright);

    applyColorCorrection();
}

} // namespace kelvaro
