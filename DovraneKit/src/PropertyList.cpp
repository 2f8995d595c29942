#include "DovraneKit/PropertyList.h"

namespace dovrane {

const PlistValue* PlistValue::member(std::string_view key) const {
    const Dictionary* d = asDictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

} // namespace dovrane
