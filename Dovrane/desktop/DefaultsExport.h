#pragma once

// Another app's user defaults, read as `defaults export <domain> -` writes
// them: what the imports of Rectangle, Ostrafel and Ice start from.
//
// Runs the tool and waits for it: main thread or any other.

#include "DovraneKit/PropertyList.h"

#include <optional>
#include <string_view>

namespace dovrane::desktop {

/// The domain's settings; none when the tool cannot start, the domain is
/// missing or empty, or what the tool wrote is no dictionary.
std::optional<PlistMap> defaultsExport(std::string_view domain);

/// The settings in the tool's output, XML or binary; none unless it is a
/// dictionary with at least one member.
std::optional<PlistMap> exportedSettings(std::string_view output);

} // namespace dovrane::desktop
