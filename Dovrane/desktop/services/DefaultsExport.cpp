#include "desktop/DefaultsExport.h"

#include "mac/Process.h"
#include "mac/PropertyListSerialization.h"

namespace dovrane::desktop {

std::optional<PlistMap> exportedSettings(std::string_view output) {
    const std::optional<PlistValue> read = mac::propertyListFromData(output);
    const PlistMap* settings = read ? read->asDictionary() : nullptr;
    if (!settings || settings->empty())
        return std::nullopt;
    return *settings;
}

std::optional<PlistMap> defaultsExport(std::string_view domain) {
    mac::LaunchSpec command("/usr/bin/defaults", {"export", std::string(domain), "-"});
    command.standardOutput = mac::stream::Capture{};
    // The output is read to its end before the wait; a failing exit writes
    // nothing worth reading, so its status says nothing more.
    const mac::ProcessResult result = mac::run(command);
    if (!result.launched())
        return std::nullopt;
    return exportedSettings(result.standardOutput);
}

} // namespace dovrane::desktop
