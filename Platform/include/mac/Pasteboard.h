#pragma once

// The general pasteboard: a change count, and data by type.

#include <optional>
#include <string>
#include <vector>

namespace mac::NSPasteboard {

std::int64_t changeCount();
std::vector<std::string> types();
/// The bytes under a type ("public.png", "public.utf8-plain-text", ...).
std::optional<std::string> data(const std::string& type);
/// Empties the pasteboard; the new change count.
std::int64_t clearContents();
bool setData(const std::string& bytes, const std::string& type);

} // namespace mac::NSPasteboard
