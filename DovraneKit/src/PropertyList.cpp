/*
 * Looks up members of a property-list dictionary and builds property-list values from JSON,
 * calling itself for nested arrays and objects.
 */
#include "DovraneKit/PropertyList.h"

namespace dovrane {

const PlistValue* PlistValue::member(std::string_view key) const {
    const Dictionary* d = asDictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

PlistValue Codec<PlistValue>::decode(const Json& j) {
    if (auto scalar = decodeScalar<PlistValue>(j))
        return std::move(*scalar);
    if (j.is_array()) {
        PlistValue::Array a;
        a.reserve(j.size());
        for (const Json& v : j)
            a.push_back(decode(v));
        return a;
    }
    // Whatever is neither a scalar nor an array ends here; if it is not an object either, the
    // dictionary stays empty.
    PlistValue::Dictionary d;
    if (j.is_object())
        for (const auto& [k, v] : j.items())
            d.emplace(k, decode(v));
    return d;
}

} // namespace dovrane
