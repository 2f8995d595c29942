#pragma once

// A property-list value: what other apps' settings arrive as (defaults
// domains read by the platform layer and handed to the importers).

#include "DovraneKit/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dovrane {

class PlistValue {
public:
    /// Seconds since 2001-01-01 00:00:00 UTC, as property lists count them.
    struct Date {
        double secondsSinceReferenceDate = 0;
        friend bool operator==(const Date&, const Date&) = default;
    };
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue, std::less<>>;

    PlistValue()
        : value_(false) {}
    PlistValue(bool v)
        : value_(v) {}
    PlistValue(int v)
        : value_(std::int64_t{v}) {}
    PlistValue(std::int64_t v)
        : value_(v) {}
    PlistValue(double v)
        : value_(v) {}
    PlistValue(const char* v)
        : value_(std::string(v)) {}
    PlistValue(std::string v)
        : value_(std::move(v)) {}
    PlistValue(Date v)
        : value_(v) {}
    PlistValue(Data v)
        : value_(std::move(v)) {}
    PlistValue(Array v)
        : value_(std::move(v)) {}
    PlistValue(Dictionary v)
        : value_(std::move(v)) {}

    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isReal() const { return std::holds_alternative<double>(value_); }
    bool isString() const { return std::holds_alternative<std::string>(value_); }
    bool isDate() const { return std::holds_alternative<Date>(value_); }
    bool isData() const { return std::holds_alternative<Data>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(value_); }

    /// The value when it is of that kind, else null.
    const bool* asBool() const { return std::get_if<bool>(&value_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&value_); }
    const double* asReal() const { return std::get_if<double>(&value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const Date* asDate() const { return std::get_if<Date>(&value_); }
    const Data* asData() const { return std::get_if<Data>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&value_); }

    /// A dictionary member, or null when this is no dictionary or lacks it.
    const PlistValue* member(std::string_view key) const;

    friend bool operator==(const PlistValue&, const PlistValue&) = default;

private:
    std::variant<bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary> value_;
};

/// Another app's settings: its defaults domain as keys and values.
using PlistMap = PlistValue::Dictionary;

/// Property-list values as the simulated Mac hands them over in JSON:
/// scalars as themselves, arrays and dictionaries as arrays and objects.
/// Reading never fails: null becomes an empty dictionary. They are read
/// only; dates and data have no JSON form.
template <>
struct Codec<PlistValue> {
    static PlistValue decode(const Json& j);
};

} // namespace dovrane
