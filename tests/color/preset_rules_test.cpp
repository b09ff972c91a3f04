// The window-free preset rules: stored shape, entry fallbacks, name trimming
// and name order.

#include "app/app_delegate.h"
#include "color/presets.h"
#include "platform/headless/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro {
namespace {

// A stored NaN must read as missing, so entries holding it fall back like absent keys.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PresetRules, FixedPresetsFollowTheMenuNames) {
    // The values table and the menu's built-in names must not drift apart:
    // six fixed presets in menu order, then "Custom".
    headless::HeadlessPlatform hp;
    // The delegate is built but never launched; only its built-in name list is read.
    Platform p = hp.platform();
    AppDelegate app(p);
    // One name per fixed preset, plus the custom slot at the end.
    ASSERT_EQ(app.builtInPresets.size(), std::size(kFixedPresets) + 1);
    for (size_t i = 0; i < std::size(kFixedPresets); ++i)
        EXPECT_EQ(app.builtInPresets[i], kFixedPresets[i].name);
    EXPECT_EQ(app.builtInPresets.back(), kCustomPresetName);
    // Lookup is by exact name: "Custom" has no fixed values and lower-case "zavu" matches nothing.
    EXPECT_FALSE(fixedPresetSettings("Custom"));
    EXPECT_FALSE(fixedPresetSettings("zavu"));
    EXPECT_EQ(fixedPresetSettings("ZAVU"), (ColorSettings{100, 80, 70, 50, 100}));
}

TEST(PresetRules, StoredEntriesAreReadOneByOneAndWrittenBackWhole) {
    // Keys may be missing, so an entry with only red and green is still readable.
    const PropertyDictionary good{{"red", 80}, {"green", 90}};
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        PropertyValue stored;
        std::optional<Names> readable;
    };
    // readable lists the names expected in the menu, or nullopt when the whole value is rejected.
    // An entry with no keys or an extra numeric key reads; a string, boolean or dictionary under
    // "red" drops it, so booleans do not count as numbers.
    const Case cases[] = {
        {"empty dictionary", PropertyDictionary{}, Names{}},
        {"one entry", PropertyDictionary{{"Dusk", good}}, Names{"Dusk"}},
        {"entry with no keys", PropertyDictionary{{"Dusk", PropertyDictionary{}}}, Names{"Dusk"}},
        {"extra inner key", PropertyDictionary{{"Dusk", PropertyDictionary{{"tint", 3}}}},
         Names{"Dusk"}},
        {"not a dictionary", PropertyValue("Dusk"), std::nullopt},
        {"an array", PropertyArray{PropertyValue(good)}, std::nullopt},
        {"entry is a string", PropertyDictionary{{"warm", good}, {"bad", "x"}}, Names{"warm"}},
        {"entry is a number", PropertyDictionary{{"Dusk", good}, {"Dawn", 5}}, Names{"Dusk"}},
        {"entry is an array",
         PropertyDictionary{{"Dusk", good}, {"Dawn", PropertyArray{PropertyValue(80)}}},
         Names{"Dusk"}},
        {"inner string",
         PropertyDictionary{{"Dusk", good}, {"Dawn", PropertyDictionary{{"red", "80"}}}},
         Names{"Dusk"}},
        {"inner boolean", PropertyDictionary{{"Dawn", PropertyDictionary{{"red", true}}}}, Names{}},
        {"inner dictionary",
         PropertyDictionary{{"Dawn", PropertyDictionary{{"red", PropertyDictionary{}}}}}, Names{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = customPresetTable(&c.stored);
        ASSERT_EQ(table.has_value(), c.readable.has_value());
        if (!table)
            continue;
        // Dropped entries vanish from the names, yet the write-back below must keep them.
        EXPECT_EQ(sortedPresetNames(*table), *c.readable);
        // Merging the unchanged table over the stored value gives that value back, unreadable
        // entries included.
        EXPECT_EQ(customPresetValue(*table, &c.stored), c.stored)
            << "written back unchanged, nothing is lost";
    }
    // No stored value gives no table, while an empty dictionary gives an empty one.
    EXPECT_FALSE(customPresetTable(nullptr));
}

TEST(PresetRules, ChangesKeepTheEntriesThatDoNotReadAsPresets) {
    // warm and night are the stored forms of warmEntry and nightEntry; odd fails to read because
    // its red is a string.
    const PropertyDictionary warm{{"red", 100}, {"blue", 75}};
    const PropertyDictionary night{{"red", 40}, {"gamma", 30}};
    const PresetEntry warmEntry{{"red", 100}, {"blue", 75}};
    const PresetEntry nightEntry{{"red", 40}, {"gamma", 30}};
    const PropertyValue odd = PropertyDictionary{{"red", "80"}};
    const PropertyValue stored = PropertyDictionary{{"warm", warm}, {"bad", "x"}, {"Odd", odd}};
    const PropertyValue notADictionary = "x";
    struct Case {
        const char* what;
        CustomPresetTable table;
        const PropertyValue* stored;
        PropertyDictionary expected;
    };
    // Table entries win. A stored name missing from the table survives only if it did not read as
    // a preset, so removing "warm" drops it while "bad" and "Odd" stay; saving over "bad" replaces
    // it. With nothing stored, or a non-dictionary, only the table is written.
    const Case cases[] = {
        {"one added",
         {{"warm", warmEntry}, {"Night", nightEntry}},
         &stored,
         {{"warm", warm}, {"Night", night}, {"bad", "x"}, {"Odd", odd}}},
        {"the readable one removed", {}, &stored, {{"bad", "x"}, {"Odd", odd}}},
        {"an unreadable name saved over",
         {{"warm", warmEntry}, {"bad", nightEntry}},
         &stored,
         {{"warm", warm}, {"bad", night}, {"Odd", odd}}},
        {"nothing stored", {{"Night", nightEntry}}, nullptr, {{"Night", night}}},
        {"not a dictionary", {{"Night", nightEntry}}, &notADictionary, {{"Night", night}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(customPresetValue(c.table, c.stored), PropertyValue(c.expected));
    }
}

TEST(PresetRules, EntryValuesFallBackOneByOne) {
    struct Case {
        const char* what;
        PresetEntry entry;
        ColorSettings expected;
    };
    // Each key falls back alone, colours and brightness to 100 and gamma to 50, with NaN counted
    // as missing; out-of-range values pass through unclamped here.
    const Case cases[] = {
        {"complete",
         {{"red", 10}, {"green", 20}, {"blue", 30}, {"gamma", 40}, {"bright", 60}},
         {10, 20, 30, 40, 60}},
        {"no gamma",
         {{"red", 80}, {"green", 90}, {"blue", 70}, {"bright", 60}},
         {80, 90, 70, 50, 60}},
        {"empty", {}, {100, 100, 100, 50, 100}},
        {"NaN red and gamma",
         {{"red", kNaN}, {"gamma", kNaN}, {"blue", 5}},
         {100, 100, 5, 50, 100}},
        {"out of range kept for the slider",
         {{"red", 250}, {"bright", -4}},
         {250, 100, 100, 50, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(presetSettings(c.entry), c.expected);
    }
    const ColorSettings s{1, 2, 3, 4, 15};
    // Settings written to an entry read back unchanged, and the entry holds all five keys.
    EXPECT_EQ(presetSettings(presetEntry(s)), s);
    EXPECT_EQ(presetEntry(s).size(), 5u);
}

TEST(PresetRules, StoredNumberOrFallback) {
    const PropertyValue number(42.5), text("42"), flag(true), nan(kNaN);
    // Only a number that is not NaN comes back; a numeric-looking string, a boolean or a null
    // pointer gives the fallback.
    EXPECT_EQ(numberOr(&number, 100), 42.5);
    EXPECT_EQ(numberOr(&text, 100), 100);
    EXPECT_EQ(numberOr(&flag, 50), 50);
    EXPECT_EQ(numberOr(&nan, 100), 100);
    EXPECT_EQ(numberOr(nullptr, 50), 50);
}

TEST(PresetRules, TrimmingTakesBlanksAndLineBreaksFromBothEndsOnly) {
    struct Case {
        const char* typed;
        const char* trimmed;
    };
    // Unicode white space and line breaks count, not only ASCII; empty and all-blank input both
    // give the empty string.
    const Case cases[] = {
        {"  Night  ", "Night"},
        {"\tNight\r\n", "Night"},
        {"\v\fNight\xC2\x85", "Night"},             // VT, FF; NEL
        {"\xC2\xA0Night\xE3\x80\x80", "Night"},     // no-break space, ideographic space
        {"\xE2\x80\xA8Night\xE2\x80\xA9", "Night"}, // line and paragraph separators
        {" Day  One ", "Day  One"},                 // inner blanks stay
        {" \t\n\xE2\x80\xA8 ", ""},
        {"", ""},
        {"\xE2\x80\x8BNight", "\xE2\x80\x8BNight"}, // zero-width space is not white space
        {" e\xCC\x81 ", "e\xCC\x81"},               // a trailing combining mark is kept
        {" \xFF ", "\xFF"},                         // a stray byte is kept, not a blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(trimmedPresetName(c.typed), c.trimmed);
    }
}

TEST(PresetRules, ComposedForm) {
    // A base letter followed by a combining accent becomes the precomposed letter; text already
    // composed is left as is.
    EXPECT_EQ(composedForm("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(composedForm("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(composedForm("3200\xE2\x84\xAA"), "3200K"); // kelvin sign
    // Input that is not valid UTF-8 comes back unchanged.
    EXPECT_EQ(composedForm("bad\xFF"), "bad\xFF");
    EXPECT_EQ(composedForm(""), "");
}

TEST(PresetRules, NamesSortByComposedScalarValues) {
    CustomPresetTable table;
    // Only names matter, so each entry is empty; the two spellings of the accented name are
    // separate keys.
    for (const char* name : {"zebra",
                             "e\xCC\x81"
                             "clair",
                             "f", "apple", "Zulu", "eclair", "Apple",
                             "\xC3\xA9"
                             "clair",
                             "\xC3\x89t\xC3\xA9", "a"})
        table[name] = {};
    // Upper-case before lower-case; "é" (U+00E9) after "z", and its decomposed
    // spelling beside it rather than between "eclair" and "f". "É" (U+00C9)
    // after every ASCII letter as well.
    const std::vector<std::string> expected{"Apple",
                                            "Zulu",
                                            "a",
                                            "apple",
                                            "eclair",
                                            "f",
                                            "zebra",
                                            "\xC3\x89t\xC3\xA9",
                                            "e\xCC\x81"
                                            "clair",
                                            "\xC3\xA9"
                                            "clair"};
    // Composed scalar values decide the order, so it is case-sensitive and non-ASCII letters
    // follow z; here the decomposed spelling precedes the composed one.
    EXPECT_EQ(sortedPresetNames(table), expected);

    // "zebra" sorts before the decomposed accent because it compares as U+00E9; for two spellings
    // that compose alike, exactly one is less.
    EXPECT_TRUE(presetNameLess("zebra", "e\xCC\x81"));
    EXPECT_FALSE(presetNameLess("e\xCC\x81", "f"));
    EXPECT_TRUE(presetNameLess("Z", "a"));
    // Canonically equal spellings still have a strict order.
    EXPECT_NE(presetNameLess("e\xCC\x81", "\xC3\xA9"), presetNameLess("\xC3\xA9", "e\xCC\x81"));
}

} // namespace
} // namespace kelvaro
