// The Finder rows over the Mac: tools run as child processes, Finder's
// setting in the current user's global domain.

#include "mac/Bundle.h"
#include "mac/Process.h"
#include "mac/UserDefaults.h"
#include "settings/FinderExtras.h"

#include <QString>

namespace dovrane::settings {

const std::string& FinderExtras::Outside::appExtensionID() {
    // Once per process: the query and every switch name the same extension.
    static const std::string id = finderExtensionID(mac::Bundle::main().bundleIdentifier());
    return id;
}

FinderExtras::Outside FinderExtras::Outside::system() {
    Outside o;
    o.runTool = [](const std::string& path, const std::vector<std::string>& arguments) {
        mac::LaunchSpec launch(path, arguments);
        launch.standardOutput = mac::stream::Capture{};
        launch.standardError = mac::stream::NullDevice{};
        // Started, then its output read to the end, then it is waited for.
        const mac::ProcessResult result = mac::run(launch);
        if (!result.launched())
            return std::string();
        // Invalid sequences become the replacement character.
        return QString::fromUtf8(result.standardOutput).toStdString();
    };
    o.showsAllExtensions = [] {
        mac::preferences::appSynchronize(mac::globalDomain);
        return mac::UserDefaults::standard().boolForKey("AppleShowAllExtensions");
    };
    o.setShowsAllExtensions = [](bool on) {
        // kCFPreferencesAnyApplication, the current user, any host.
        mac::preferences::setAppValue("AppleShowAllExtensions", PlistValue(on), mac::globalDomain);
        mac::preferences::appSynchronize(mac::globalDomain);
    };
    return o;
}

} // namespace dovrane::settings
