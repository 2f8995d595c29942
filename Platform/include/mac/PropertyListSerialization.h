#pragma once

// Apple's property-list file formats, read and written through libplist.

#include <DovraneKit/PropertyList.h>
#include <optional>
#include <string>
#include <string_view>

namespace mac {

enum class PropertyListFormat { xml, binary };

/// Reads a property list in binary or XML form (including XML files that
/// lack their prologue, as some copied from real Macs do). None when the
/// bytes are no property list.
std::optional<dovrane::PlistValue> propertyListFromData(std::string_view bytes);

/// Writes a property list in the given form.
std::string dataFromPropertyList(const dovrane::PlistValue& value, PropertyListFormat format);

} // namespace mac
