// The preset menu, the "+", "-" and "Reset" buttons and the "Custom" slot, on
// a launched application.

#include "app/app_delegate.h"
#include "app/preference_keys.h"
#include "color/color_correction.h"
#include "platform/headless/platform.h"

#include <gtest/gtest.h>

#include <limits>

namespace kelvaro {
namespace {

using headless::HeadlessApplication;
using Items = std::vector<PopUpButton::Item>;

// customTitles skips this many titles, so the list must match the app's built-in names and order.
const std::vector<std::string> kBuiltIns{"Normal (Default)",
                                         "Incandescent (3200K)",
                                         "Fluorescent (4000K)",
                                         "Daylight (5600K)",
                                         "Cloudy (6500K)",
                                         "ZAVU",
                                         "Custom"};

// A launched application, past its warm-up so that choices reach the display,
// on a store that holds the given values.
struct PresetWindow {
    // Stored values go in before applicationDidFinishLaunching, since start-up reads the presets
    // and the saved selection.
    explicit PresetWindow(const PropertyDictionary& store = {}) {
        for (const auto& [key, value] : store)
            hp.defaults.setObject(key, value);
        app.applicationDidFinishLaunching();
        hp.runLoop.advance(20);
    }

    // "+" with the given text typed into the name field and a button pressed.
    void save(const std::string& typed, int button = kAlertFirstButtonReturn) {
        // The answer is queued before the call that raises the name dialog;
        // kAlertFirstButtonReturn is Save, the next value Cancel.
        hp.application.answerNextAlert({button, typed});
        app.saveCustomPreset();
    }

    // Sets the sliders in ColorSettings field order: red, green, blue, gamma, bright.
    void moveSliders(const ColorSettings& s) {
        app.redSlider->setDoubleValue(s.red);
        app.greenSlider->setDoubleValue(s.green);
        app.blueSlider->setDoubleValue(s.blue);
        app.gammaSlider->setDoubleValue(s.gamma);
        app.brightnessSlider->setDoubleValue(s.bright);
    }

    ColorSettings sliders() const {
        return {app.redSlider->doubleValue(), app.greenSlider->doubleValue(),
                app.blueSlider->doubleValue(), app.gammaSlider->doubleValue(),
                app.brightnessSlider->doubleValue()};
    }

    // Titles after the built-in ones.
    std::vector<std::string> customTitles() const {
        const auto titles = app.presetPopup->itemTitles();
        return {titles.begin() + static_cast<long>(kBuiltIns.size()), titles.end()};
    }

    // Empty string when nothing is selected or saved, so comparisons need no optional.
    std::string selected() const { return app.presetPopup->titleOfSelectedItem().value_or(""); }
    std::string savedPreset() const {
        return hp.defaults.stringForKey(keys::SavedPreset).value_or("");
    }
    const PropertyValue* stored(const char* key) const { return hp.defaults.find(key); }
    const PropertyDictionary& storedPresets() const {
        // Call only once a dictionary is stored under the key; stored() gives null otherwise.
        return stored(keys::CustomColorPresets)->asDictionary();
    }
    const std::vector<HeadlessApplication::ShownAlert>& alerts() const {
        return hp.application.alerts;
    }

    // Members initialise in declaration order, so hp exists before platform is taken from it and
    // platform before app.
    headless::HeadlessPlatform hp;
    Platform platform = hp.platform();
    AppDelegate app{platform};
};

// The menu: the built-in names, then a separator and the custom names when
// there are any.
Items menuOf(const std::vector<std::string>& custom) {
    Items items;
    for (const auto& name : kBuiltIns)
        items.push_back({name, false});
    // The separator appears only when at least one custom name follows it.
    if (!custom.empty())
        items.push_back({"", true});
    for (const auto& name : custom)
        items.push_back({name, false});
    return items;
}

// One entry holding only red, so its other values fall back when it loads.
const PropertyValue kOneDusk = PropertyDictionary{{"Dusk", PropertyDictionary{{"red", 70}}}};

TEST(Presets, SavingStoresTheTrimmedNameAndSelectsIt) {
    PresetWindow w;
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({})) << "seven items, no separator";

    w.moveSliders({40, 60, 80, 30, 70});
    // Blanks, tab, CR, LF and a line separator are stripped from the ends; the inner space stays.
    w.save(" \t Night Shoot \r\n\xE2\x80\xA8");

    ASSERT_EQ(w.alerts().size(), 1u);
    const auto& dialog = w.alerts()[0];
    EXPECT_EQ(dialog.messageText, "Save Custom Preset");
    EXPECT_EQ(dialog.informativeText, "Enter a name for this color preset:");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Save", "Cancel"}));
    EXPECT_TRUE(dialog.hasAccessory);
    EXPECT_EQ(dialog.accessoryFrame, (Rect{0, 0, 200, 24}));

    // All five slider values are written, as they stood at save time.
    const PropertyDictionary entry{
        {"red", 40}, {"green", 60}, {"blue", 80}, {"gamma", 30}, {"bright", 70}};
    EXPECT_EQ(w.storedPresets(), (PropertyDictionary{{"Night Shoot", entry}}));
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({"Night Shoot"}));
    EXPECT_EQ(w.selected(), "Night Shoot");
    EXPECT_EQ(w.savedPreset(), "Night Shoot");
    EXPECT_EQ(w.sliders(), (ColorSettings{40, 60, 80, 30, 70}));
    // Blue 80 over red 40 gives 6500 + 11000 × (2 − 1) = 17500.
    EXPECT_EQ(w.app.kelvinLabel->stringValue(), "Est. Temp: 17500K") << "the save applies it";
}

TEST(Presets, CustomNamesAreListedInScalarOrderAfterCanonicalComposition) {
    PresetWindow w;
    // Saved in no particular order; the menu sorts them.
    for (const char* name :
         {"zebra", "e\xCC\x81t\xC3\xA9", "f", "apple", "Zulu", "eclair", "Apple"})
        w.save(name);
    // The decomposed "é" compares as U+00E9: after "zebra", not between
    // "eclair" and "f". It is stored composed, the way it looks.
    EXPECT_EQ(w.customTitles(), (std::vector<std::string>{"Apple", "Zulu", "apple", "eclair", "f",
                                                          "zebra", "\xC3\xA9t\xC3\xA9"}));
    // Only the composed key exists in the store.
    EXPECT_EQ(w.storedPresets().count("\xC3\xA9t\xC3\xA9"), 1u);
}

TEST(Presets, SavingOverACustomNameReplacesItSilently) {
    PresetWindow w;
    w.moveSliders({40, 60, 80, 30, 70});
    w.save("Night");
    w.moveSliders({90, 91, 92, 93, 94});
    // The leading blanks trim away, so this overwrites "Night" with the second slider values.
    w.save("  Night");
    // The same name typed with a decomposed accent is the same preset too.
    w.save("Caf\xC3\xA9");
    w.moveSliders({11, 12, 13, 14, 15});
    w.save("Cafe\xCC\x81");

    // One alert per save, the name dialog.
    EXPECT_EQ(w.alerts().size(), 4u) << "no confirmation, no error";
    EXPECT_EQ(w.customTitles(), (std::vector<std::string>{"Caf\xC3\xA9", "Night"}));
    EXPECT_EQ(w.storedPresets().at("Night").asDictionary().at("red"), PropertyValue(90));
    // The decomposed save replaced the composed entry with the last values, bright 15.
    EXPECT_EQ(w.storedPresets().at("Caf\xC3\xA9").asDictionary().at("bright"), PropertyValue(15));
}

TEST(Presets, AnOlderDecomposedSpellingIsReplacedBySavingTheName) {
    PresetWindow w({{keys::CustomColorPresets,
                     PropertyDictionary{{"Cafe\xCC\x81", PropertyDictionary{{"red", 70}}}}}});
    // A stored decomposed name is listed as stored.
    EXPECT_EQ(w.customTitles(), (std::vector<std::string>{"Cafe\xCC\x81"}));
    // Saving the composed spelling replaces the old key rather than adding a second entry.
    w.save("Caf\xC3\xA9");
    EXPECT_EQ(w.customTitles(), (std::vector<std::string>{"Caf\xC3\xA9"}));
    EXPECT_EQ(w.storedPresets().size(), 1u);
}

TEST(Presets, NothingIsSavedWhenCancelledOrBlank) {
    PresetWindow w;
    // The second button, Cancel.
    w.save("Night", kAlertFirstButtonReturn + 1);
    // All blanks, including an ideographic space, trim to nothing.
    w.save(" \n\t\xE3\x80\x80 ");
    w.save("");
    EXPECT_EQ(w.alerts().size(), 3u) << "a blank name is dropped without a message";
    EXPECT_EQ(w.stored(keys::CustomColorPresets), nullptr);
    // With nothing saved, launch selects ZAVU, and failed saves leave that.
    EXPECT_EQ(w.selected(), "ZAVU");
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({}));
}

TEST(Presets, BuiltInNamesAreRefusedAndNothingIsStored) {
    std::vector<std::string> typed = kBuiltIns;
    // Both extra names become built-in names once trimmed or composed.
    typed.push_back("  Custom\n");
    typed.push_back("Incandescent (3200\xE2\x84\xAA)"); // a kelvin sign for the "K"
    for (const std::string& name : typed) {
        SCOPED_TRACE(name);
        // A fresh window each time with "Dusk" stored and selected, so each refusal starts from
        // the same state.
        PresetWindow w({{keys::CustomColorPresets, kOneDusk}, {keys::SavedPreset, "Dusk"}});
        const Items menuBefore = w.app.presetPopup->items();
        const ColorSettings slidersBefore = w.sliders();

        w.save(name);

        // The name dialog, then the refusal.
        ASSERT_EQ(w.alerts().size(), 2u);
        const auto& refusal = w.alerts()[1];
        EXPECT_EQ(refusal.messageText, "Error");
        EXPECT_EQ(refusal.informativeText, "You cannot overwrite a built-in preset.");
        EXPECT_TRUE(refusal.buttons.empty()) << "the platform's single default button";
        EXPECT_EQ(refusal.style, Alert::Style::Warning);
        EXPECT_FALSE(refusal.hasAccessory);
        EXPECT_EQ(*w.stored(keys::CustomColorPresets), kOneDusk);
        EXPECT_EQ(w.app.presetPopup->items(), menuBefore);
        EXPECT_EQ(w.selected(), "Dusk");
        EXPECT_EQ(w.savedPreset(), "Dusk");
        EXPECT_EQ(w.sliders(), slidersBefore);
    }
}

TEST(Presets, BuiltInPresetsCannotBeDeleted) {
    PresetWindow w({{keys::CustomColorPresets, kOneDusk}});
    // "Custom" counts as built-in, though it has a slot of stored values.
    for (const std::string name : {"Normal (Default)", "Custom"}) {
        SCOPED_TRACE(name);
        w.app.presetPopup->selectItemFromUser(name);
        const auto alertsBefore = w.alerts().size();
        w.app.deleteCustomPreset();
        ASSERT_EQ(w.alerts().size(), alertsBefore + 1);
        const auto& refusal = w.alerts().back();
        EXPECT_EQ(refusal.messageText, "Cannot Delete");
        EXPECT_EQ(refusal.informativeText, "Built-in presets cannot be deleted.");
        EXPECT_TRUE(refusal.buttons.empty());
        EXPECT_EQ(refusal.style, Alert::Style::Warning);
        // The refusal leaves the selection where it was.
        EXPECT_EQ(w.selected(), name);
        EXPECT_EQ(*w.stored(keys::CustomColorPresets), kOneDusk);
    }
}

TEST(Presets, DeletingTheLastCustomPresetDropsTheSeparatorAndSelectsNormal) {
    PresetWindow w;
    w.moveSliders({40, 60, 80, 30, 70});
    w.save("Night");
    w.save("Dawn");
    w.app.presetPopup->selectItemFromUser("Dawn");
    // No confirmation; the selection moves to the first item, not a neighbour.
    w.app.deleteCustomPreset();
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({"Night"}));
    EXPECT_EQ(w.selected(), "Normal (Default)");

    w.app.presetPopup->selectItemFromUser("Night");
    w.app.deleteCustomPreset();
    // With the last custom name gone the separator goes too.
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({}));
    EXPECT_EQ(w.selected(), "Normal (Default)");
    EXPECT_EQ(w.savedPreset(), "Normal (Default)");
    // The move to Normal loads its values into the sliders.
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 100, 100, 50, 100}));
    // The key is kept as an empty dictionary, not removed.
    EXPECT_EQ(*w.stored(keys::CustomColorPresets), PropertyValue(PropertyDictionary{}));
    EXPECT_EQ(w.alerts().size(), 2u) << "no confirmation";
}

TEST(Presets, ChoosingABuiltInLoadsStoresAndApplies) {
    PresetWindow w;
    w.app.presetPopup->selectItemFromUser("Cloudy (6500K)");
    // Cloudy's values; at brightness 100 each maximum is the slider over 100.
    EXPECT_EQ(w.sliders(), (ColorSettings{90, 95, 100, 50, 100}));
    EXPECT_EQ(w.savedPreset(), "Cloudy (6500K)");
    EXPECT_EQ(w.app.kelvinLabel->stringValue(), "Est. Temp: 7722K");
    const auto& call = w.hp.display.formulaCalls.back().values;
    // Indices 1, 4 and 7 hold the red, green and blue maxima.
    EXPECT_EQ(call[1], 0.9f);
    EXPECT_EQ(call[4], 0.95f);
    EXPECT_EQ(call[7], 1.0f);
}

TEST(Presets, OneSliderMoveStoresAllFiveValuesInTheCustomSlot) {
    PresetWindow w;
    w.app.presetPopup->selectItemFromUser("Incandescent (3200K)");
    // A user move switches the selection to Custom and writes the whole slot.
    w.app.greenSlider->setDoubleValueFromUser(60.5);

    EXPECT_EQ(w.selected(), "Custom");
    EXPECT_EQ(w.savedPreset(), "Custom");
    // Four values come from Incandescent's settings, only green from the move.
    const std::pair<const char*, double> slot[] = {{keys::CustomRed, 100},
                                                   {keys::CustomGreen, 60.5},
                                                   {keys::CustomBlue, 70},
                                                   {keys::CustomGamma, 50},
                                                   {keys::CustomBright, 100}};
    for (const auto& [key, value] : slot) {
        ASSERT_NE(w.stored(key), nullptr) << key;
        EXPECT_EQ(*w.stored(key), PropertyValue(value)) << key;
    }
    // 60.5 truncates to 60 in the label yet reaches the display as 0.605.
    EXPECT_EQ(w.app.greenValueLabel->stringValue(), "60%");
    EXPECT_EQ(w.hp.display.formulaCalls.back().values[4], 0.605f);
}

TEST(Presets, ResetKeepsTheCustomSlot) {
    PresetWindow w;
    // The user move writes ZAVU's values with blue at 20 into the slot.
    w.app.blueSlider->setDoubleValueFromUser(20);
    w.app.resetColors();
    EXPECT_EQ(w.selected(), "Normal (Default)");
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 100, 100, 50, 100}));
    EXPECT_EQ(w.savedPreset(), "Normal (Default)");

    w.app.presetPopup->selectItemFromUser("Custom");
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 80, 20, 50, 100})) << "ZAVU, then blue at 20";
}

TEST(Presets, CustomSlotReadsEachValueWithItsOwnFallback) {
    struct Case {
        const char* what;
        PropertyDictionary store;
        ColorSettings expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Wrong types and NaN fall back to 100, or 50 for gamma, key by key; numbers outside a
    // slider's range are clamped: 400 to 100, −8 to 0, brightness 2 up to 10.
    const Case cases[] = {
        {"fresh store", {}, {100, 100, 100, 50, 100}},
        {"stored values",
         {{keys::CustomRed, 12}, {keys::CustomGamma, 70}, {keys::CustomBright, 40}},
         {12, 100, 100, 70, 40}},
        {"wrong types and NaN",
         {{keys::CustomRed, "12"},
          {keys::CustomGreen, true},
          {keys::CustomGamma, nan},
          {keys::CustomBlue, 30}},
         {100, 100, 30, 50, 100}},
        {"outside the ranges",
         {{keys::CustomRed, 400}, {keys::CustomGamma, -8}, {keys::CustomBright, 2}},
         {100, 100, 100, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window per case, since the store is read at launch.
        PresetWindow w(c.store);
        w.app.presetPopup->selectItemFromUser("Custom");
        EXPECT_EQ(w.sliders(), c.expected);
        EXPECT_EQ(w.savedPreset(), "Custom");
    }
}

TEST(Presets, StoredEntriesLoadWithFallbacksAndWithinTheSliderRanges) {
    const PropertyDictionary presets{
        {"No Gamma", PropertyDictionary{{"red", 80}, {"green", 90}, {"blue", 60}, {"bright", 70}}},
        {"Too Far",
         PropertyDictionary{
             {"red", 250}, {"green", -3}, {"blue", 50}, {"gamma", 101}, {"bright", 0}}},
        {"Sparse", PropertyDictionary{{"blue", 33}}}};
    // The saved custom name is restored at start-up and its entry loads through the same
    // fallbacks.
    PresetWindow w({{keys::CustomColorPresets, presets}, {keys::SavedPreset, "No Gamma"}});
    EXPECT_EQ(w.selected(), "No Gamma") << "the saved custom preset is restored at start-up";
    EXPECT_EQ(w.sliders(), (ColorSettings{80, 90, 60, 50, 70}));

    w.app.presetPopup->selectItemFromUser("Too Far");
    // Red 250 and green −3 clamp to 100 and 0, gamma 101 to 100, bright 0 up to 10.
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 0, 50, 100, 10}));
    w.app.presetPopup->selectItemFromUser("Sparse");
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 100, 33, 50, 100}));
    // Upper-case ASCII order: N, S, T.
    EXPECT_EQ(w.customTitles(), (std::vector<std::string>{"No Gamma", "Sparse", "Too Far"}));
}

TEST(Presets, UnreadableEntriesAreHiddenAndKeptThroughSavesAndDeletes) {
    const PropertyDictionary warm{
        {"red", 100}, {"green", 90}, {"blue", 75}, {"gamma", 50}, {"bright", 95}};
    const PropertyDictionary night{
        {"red", 40}, {"green", 60}, {"blue", 80}, {"gamma", 30}, {"bright", 70}};
    const PropertyValue bad = "x";
    const PropertyValue badNumbers = PropertyDictionary{{"red", "80"}, {"green", 90}};
    // Two unreadable entries: a string, and a dictionary whose red is a string.
    PresetWindow w({{keys::CustomColorPresets,
                     PropertyDictionary{{"warm", warm}, {"bad", bad}, {"Odd", badNumbers}}},
                    {keys::SavedPreset, "warm"}});
    // Only the readable entry is listed.
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({"warm"}));
    EXPECT_EQ(w.selected(), "warm");
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 90, 75, 50, 95}));

    w.moveSliders({40, 60, 80, 30, 70});
    w.save("Night");
    // The save adds Night and leaves both unreadable entries in place.
    EXPECT_EQ(
        w.storedPresets(),
        (PropertyDictionary{{"warm", warm}, {"bad", bad}, {"Odd", badNumbers}, {"Night", night}}));
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({"Night", "warm"}));
    EXPECT_EQ(w.selected(), "Night");

    w.app.presetPopup->selectItemFromUser("warm");
    w.app.deleteCustomPreset();
    // Deleting warm removes only that key.
    EXPECT_EQ(w.storedPresets(),
              (PropertyDictionary{{"bad", bad}, {"Odd", badNumbers}, {"Night", night}}));
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({"Night"}));

    // Typing an unreadable entry's name replaces it, as saving over any name does.
    w.app.presetPopup->selectItemFromUser("Night");
    w.save("bad");
    // Night's values overwrite the unreadable value under "bad", and the name is now listed.
    EXPECT_EQ(w.storedPresets(),
              (PropertyDictionary{{"bad", night}, {"Odd", badNumbers}, {"Night", night}}));
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({"Night", "bad"}));
    EXPECT_EQ(w.selected(), "bad");
}

TEST(Presets, AStoreThatIsNotADictionaryShowsNoCustomPresets) {
    const PropertyValue bad = PropertyArray{PropertyValue(PropertyDictionary{{"red", 70}})};
    PresetWindow w({{keys::CustomColorPresets, bad}, {keys::SavedPreset, "Dusk"}});
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({}));
    // The saved name is absent from the menu, so start-up keeps the launch default and its values.
    EXPECT_EQ(w.selected(), "ZAVU") << "the saved name is not in the menu";
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 80, 70, 50, 100}));
    EXPECT_EQ(*w.stored(keys::CustomColorPresets), bad) << "reading leaves it alone";

    // A chosen name that is not stored leaves the sliders, yet is remembered.
    w.app.presetPopup->addItemWithTitle("Dusk");
    w.app.presetPopup->selectItemFromUser("Dusk");
    EXPECT_EQ(w.sliders(), (ColorSettings{100, 80, 70, 50, 100}));
    EXPECT_EQ(w.savedPreset(), "Dusk");

    // It holds no named entry to keep: a save starts the presets afresh.
    w.save("Night");
    EXPECT_EQ(w.storedPresets().size(), 1u);
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({"Night"}));
}

TEST(Presets, RebuildingKeepsTheSelectionOnlyWhenAsked) {
    PresetWindow w({{keys::CustomColorPresets, kOneDusk}});
    w.app.presetPopup->selectItemFromUser("Dusk");
    // true keeps the selection while its name is still in the rebuilt menu.
    w.app.loadPresets(true);
    EXPECT_EQ(w.selected(), "Dusk");

    w.hp.defaults.removeObjectForKey(keys::CustomColorPresets);
    w.app.loadPresets(true);
    // With the store key removed, Dusk drops out of the menu.
    EXPECT_EQ(w.app.presetPopup->items(), menuOf({}));
    EXPECT_EQ(w.selected(), "Normal (Default)") << "gone from the menu: the first item";

    w.app.presetPopup->selectItemFromUser("ZAVU");
    // false resets to the first item even though ZAVU is still listed.
    w.app.loadPresets(false);
    EXPECT_EQ(w.selected(), "Normal (Default)");
}

} // namespace
} // namespace kelvaro
