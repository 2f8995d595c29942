/*
 * Reads the preferred languages from the global preferences domain, synchronizing before the copy;
 * an absent or non-array value gives an empty list, and non-string elements are skipped.
 */
#include "mac/Locale.h"

#include "mac/UserDefaults.h"

namespace mac {

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    preferences::appSynchronize(globalDomain);
    const auto value = preferences::copyAppValue("AppleLanguages", globalDomain);
    if (!value || !value->asArray())
        return languages;
    for (const auto& language : *value->asArray())
        if (const auto* text = language.asString())
            languages.push_back(*text);
    return languages;
}

} // namespace mac
