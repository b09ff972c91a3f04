/*
 * Typed reads built on the subclass's single lookup. Each reader calls find once and converts the
 * result, so a missing key and a key holding another type give the same fallback. The in-memory
 * store keeps its values in a sorted map.
 */
#include "platform/preferences.h"

namespace kelvaro {

std::optional<PropertyValue> Preferences::objectForKey(const std::string& key) const {
    if (const PropertyValue* v = find(key))
        return *v;
    return std::nullopt;
}

bool Preferences::boolForKey(const std::string& key) const {
    const PropertyValue* v = find(key);
    // A stored number 1 reads as false here, since a boolean and a number are different
    // alternatives.
    return v && v->isBool() && v->asBool();
}

double Preferences::doubleForKey(const std::string& key) const {
    const PropertyValue* v = find(key);
    return v && v->isNumber() ? v->asNumber() : 0.0;
}

std::optional<std::string> Preferences::stringForKey(const std::string& key) const {
    const PropertyValue* v = find(key);
    if (v && v->isString())
        return v->asString();
    return std::nullopt;
}

std::optional<PropertyDictionary> Preferences::dictionaryForKey(const std::string& key) const {
    const PropertyValue* v = find(key);
    if (v && v->isDictionary())
        return v->asDictionary();
    return std::nullopt;
}

const PropertyValue* MemoryPreferences::find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void MemoryPreferences::setObject(const std::string& key, PropertyValue value) {
    values_[key] = std::move(value);
}

void MemoryPreferences::removeObjectForKey(const std::string& key) {
    // Erasing a key that is absent does nothing.
    values_.erase(key);
}

} // namespace kelvaro
