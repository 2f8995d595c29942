#pragma once

// Names joined as a sentence joins them, in the user's language: "TextEdit
// and Preview", "Mail, Notes and Safari" in British English.

#include <string>
#include <string_view>
#include <vector>

namespace dovrane::text {

/// The items as one list of the "and" kind at standard width, by the
/// conventions of `locale` (an identifier such as "en_GB"); an empty list
/// gives an empty text.
std::string andList(const std::vector<std::string>& items, std::string_view locale);

} // namespace dovrane::text
