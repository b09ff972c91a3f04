/*
 * A property-list value as a std::variant, with converting constructors, type tests and typed
 * accessors. The array and dictionary aliases name the struct before it is defined, so values can
 * nest.
 */
#pragma once

// Property-list values: boolean, number, string, array and dictionary. Numbers
// are doubles; booleans are never numbers and numbers never booleans.

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kelvaro {

struct PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDictionary = std::map<std::string, PropertyValue>;

struct PropertyValue {
    std::variant<bool, double, std::string, PropertyArray, PropertyDictionary> value;

    // A default-constructed value is false, not zero or an empty string.
    PropertyValue() : value(false) {}
    PropertyValue(bool b) : value(b) {}
    PropertyValue(double d) : value(d) {}
    // Integers are widened to doubles, so PropertyValue(3) and PropertyValue(3.0) compare equal
    // and both read with asNumber.
    PropertyValue(int i) : value(static_cast<double>(i)) {}
    // Without this overload a string literal would become a bool, because the pointer-to-bool
    // conversion outranks the user-defined conversion to std::string.
    PropertyValue(const char* s) : value(std::string(s)) {}
    PropertyValue(std::string s) : value(std::move(s)) {}
    PropertyValue(PropertyArray a) : value(std::move(a)) {}
    PropertyValue(PropertyDictionary d) : value(std::move(d)) {}

    bool isBool() const { return std::holds_alternative<bool>(value); }
    bool isNumber() const { return std::holds_alternative<double>(value); }
    bool isString() const { return std::holds_alternative<std::string>(value); }
    bool isArray() const { return std::holds_alternative<PropertyArray>(value); }
    bool isDictionary() const { return std::holds_alternative<PropertyDictionary>(value); }

    // Each accessor throws std::bad_variant_access when another alternative is held, so test with
    // the matching is-function first.
    bool asBool() const { return std::get<bool>(value); }
    double asNumber() const { return std::get<double>(value); }
    const std::string& asString() const { return std::get<std::string>(value); }
    const PropertyArray& asArray() const { return std::get<PropertyArray>(value); }
    const PropertyDictionary& asDictionary() const { return std::get<PropertyDictionary>(value); }

    bool operator==(const PropertyValue& other) const { return value == other.value; }
};

} // namespace kelvaro
