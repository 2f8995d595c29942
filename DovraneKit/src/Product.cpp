/*
 * Finds the product's display name in an info dictionary that a callback supplies. The source must
 * be set before the first call of name(), which keeps its answer for the rest of the run.
 */
#include "DovraneKit/Product.h"

#include <utility>

namespace dovrane::Product {

namespace {

std::function<PlistMap()>& infoDictionarySource() {
    static std::function<PlistMap()> source;
    return source;
}

} // namespace

std::string nameFrom(const PlistMap& infoDictionary) {
    auto it = infoDictionary.find("ProductDisplayName");
    if (it != infoDictionary.end()) {
        if (const std::string* s = it->second.asString())
            return *s;
    }
    return "This app";
}

void setInfoDictionarySource(std::function<PlistMap()> source) {
    infoDictionarySource() = std::move(source);
}

const std::string& name() {
    static const std::string value = [] {
        // Without a source, the empty map leads to the fallback name, and that is kept as well.
        const auto& source = infoDictionarySource();
        return nameFrom(source ? source() : PlistMap{});
    }();
    return value;
}

} // namespace dovrane::Product
