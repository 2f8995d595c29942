#include "DovraneKit/PropertyList.h"

namespace dovrane {

const PlistValue* PlistValue::member(std::string_view key) const {
    const Dictionary* d = asDictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

PlistValue plistFromJson(const Json& j) {
    if (j.is_boolean())
        return j.get<bool>();
    if (j.is_number_integer())
        return j.get<std::int64_t>();
    if (j.is_number())
        return j.get<double>();
    if (j.is_string())
        return j.get<std::string>();
    if (j.is_array()) {
        PlistValue::Array a;
        for (const Json& v : j)
            a.push_back(plistFromJson(v));
        return a;
    }
    PlistValue::Dictionary d;
    if (j.is_object())
        for (const auto& [k, v] : j.items())
            d.emplace(k, plistFromJson(v));
    return d;
}

} // namespace dovrane
