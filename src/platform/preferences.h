#pragma once

// The per-application preference store. Reads carry the store's absence rules:
// a key that is absent or holds a value of another type reads as absent
// (false, 0, nothing). Callers apply their own fallbacks.

#include "platform/property_value.h"

#include <map>
#include <optional>
#include <string>

namespace kelvaro {

class Preferences {
public:
    virtual ~Preferences() = default;

    // The stored value, or null when the key is absent. The pointer is valid
    // until the next change of the store.
    virtual const PropertyValue* find(const std::string& key) const = 0;
    virtual void setObject(const std::string& key, PropertyValue value) = 0;
    virtual void removeObjectForKey(const std::string& key) = 0;

    std::optional<PropertyValue> objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<PropertyDictionary> dictionaryForKey(const std::string& key) const;

    void setBool(const std::string& key, bool value) { setObject(key, PropertyValue(value)); }
    void setDouble(const std::string& key, double value) { setObject(key, PropertyValue(value)); }
    void setString(const std::string& key, std::string value) {
        setObject(key, PropertyValue(std::move(value)));
    }
};

// A store held in memory only.
class MemoryPreferences : public Preferences {
public:
    const PropertyValue* find(const std::string& key) const override;
    void setObject(const std::string& key, PropertyValue value) override;
    void removeObjectForKey(const std::string& key) override;

    const PropertyDictionary& values() const { return values_; }

protected:
    PropertyDictionary values_;
};

} // namespace kelvaro
