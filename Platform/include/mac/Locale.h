#pragma once

// The user's languages and region, as the global domain holds them.

#include <string>
#include <vector>

namespace mac {

/// `NSLocale.preferredLanguages`: "AppleLanguages" of the global domain, in
/// the user's order; empty when the user chose none.
std::vector<std::string> preferredLanguages();

} // namespace mac
