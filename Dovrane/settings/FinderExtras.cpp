#include "settings/FinderExtras.h"

#include "DovraneKit/KeysBridge.h"

namespace dovrane::settings {

namespace {

constexpr const char* pluginkit = "/usr/bin/pluginkit";

} // namespace

FinderExtras::FinderExtras(std::string extensionID, Outside outside)
    : extensionID_(std::move(extensionID))
    , outside_(std::move(outside)) {
    newMenu_ = finderMenuEnabled();
    extensions_ = outside_.showsAllExtensions();
}

std::string FinderExtras::finderExtensionID(const std::optional<std::string>& mainBundleID) {
    return (mainBundleID ? *mainBundleID : std::string(KeysBridge::appID)) + ".finder";
}

bool FinderExtras::electedIn(std::string_view output) {
    // Only spaces and tabs: a line break before the mark means another
    // line's mark, not this extension's.
    const auto first = output.find_first_not_of(" \t");
    return first != std::string_view::npos && output[first] == '+';
}

bool FinderExtras::finderMenuEnabled() const {
    return electedIn(outside_.runTool(pluginkit, {"-m", "-i", extensionID_}));
}

void FinderExtras::setFinderMenu(bool on) {
    newMenu_ = on;
    outside_.runTool(pluginkit, {"-e", on ? "use" : "ignore", "-i", extensionID_});
    // A pluginkit that is missing or refuses leaves the extension as it
    // was; the row must not claim otherwise.
    newMenu_ = finderMenuEnabled();
}

void FinderExtras::setShowExtensions(bool on) {
    extensions_ = on;
    outside_.setShowsAllExtensions(on);
    outside_.runTool("/usr/bin/killall", {"Finder"});
}

} // namespace dovrane::settings
