#pragma once

// Apple's property-list file formats: the binary form ("bplist00") and the
// XML form.
//
// Reading is all or nothing: a file holding anything this model cannot keep
// exactly (an unknown element, a number that is no number, a string that is
// no text, a UID, a set) is no property list here, so that whoever writes
// the value back never loses what it could not read. Strings are UTF-8 and
// may hold NUL characters; dates keep every double a file can hold.

#include <DovraneKit/PropertyList.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mac {

enum class PropertyListFormat { xml, binary };

/// Reads a property list in binary or XML form (including XML files that
/// lack their prologue, as some copied from real Macs do). None when the
/// bytes are no property list or one that cannot be read in full; then
/// `error`, when given, says why.
std::optional<dovrane::PlistValue> propertyListFromData(std::string_view bytes,
                                                        std::string* error = nullptr);

/// Reads what can be read of a property list whose top level is a
/// dictionary, as a damaged settings file is read: every member that reads
/// in full, and none of those that do not, each named with why in
/// `skipped`. None when the bytes hold no dictionary to read members of.
std::optional<dovrane::PlistValue::Dictionary>
readableMembersOfPropertyList(std::string_view bytes, std::vector<std::string>* skipped = nullptr);

/// Writes a property list in the given form. None when the value holds what
/// the form cannot carry: a string that is not UTF-8 (either form), a
/// string holding a control character other than tab, newline and carriage
/// return, or a date that is not a number or lies more than 90 000 years
/// away (XML, whose dates are calendar dates); then `error`, when given,
/// says why.
std::optional<std::string> dataFromPropertyList(const dovrane::PlistValue& value,
                                                PropertyListFormat format,
                                                std::string* error = nullptr);

} // namespace mac
