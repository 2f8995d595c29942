/*
 * Asks the simulated world about applications, icons, files and URLs, and tells it to launch,
 * open, hide or quit them. JSON application records pass through appOf, and lookups by pid or
 * bundle identifier filter a freshly fetched running list, so an NSRunningApplication is a
 * snapshot that later changes don't reach. Launching and opening report through a completion
 * called before the function returns. Workspace notices travel the other way, to handlers that
 * addObserver registers and removeObserver takes out by token.
 */
#include "mac/Workspace.h"

#include "sim/client/Link.h"

#include <map>
#include <mutex>

namespace mac {

using sim::Json;

/// The Dock's private `CoreDockSendNotification` (second argument 0).
void CoreDockSendNotification(std::string_view name) {
    sim::callOrNone("dock.notify", Json{{"name", name}});
}

std::optional<std::string> NSWorkspace::desktopImageURL(std::uint32_t display) {
    const auto answer = sim::callOrNone("ws.desktopImageURL", Json{{"display", display}});
    if (!answer || !answer->is_string())
        return std::nullopt;
    return answer->get<std::string>();
}

std::optional<std::string> bundleIdentifierOfBundleAt(std::string_view path) {
    const auto answer = sim::callOrNone("ws.bundleAt", Json{{"path", path}});
    if (!answer || !answer->is_string())
        return std::nullopt;
    return answer->get<std::string>();
}

namespace {

// Fills a snapshot from one record, with a default for a missing member. An empty bundleID or path
// counts as missing and leaves its field unset.
NSRunningApplication appOf(const Json& j) {
    NSRunningApplication app;
    app.processIdentifier = j.value("pid", 0);
    if (const std::string id = j.value("bundleID", ""); !id.empty())
        app.bundleIdentifier = id;
    app.localizedName = j.value("name", "");
    if (const std::string path = j.value("path", ""); !path.empty())
        app.bundleURL = path;
    // Only two policies are matched by name; an unknown or absent one becomes regular.
    const std::string policy = j.value("policy", "regular");
    app.activationPolicy = policy == "accessory"    ? NSApplicationActivationPolicy::accessory
                           : policy == "prohibited" ? NSApplicationActivationPolicy::prohibited
                                                    : NSApplicationActivationPolicy::regular;
    app.hidden = j.value("hidden", false);
    app.active = j.value("active", false);
    return app;
}

std::optional<NSRunningApplication> optionalApp(const std::optional<Json>& j) {
    if (!j || !j->is_object())
        return std::nullopt;
    return appOf(*j);
}

// No answer, null, a number and false all count as no.
bool yes(const std::optional<Json>& j) {
    return j && j->is_boolean() && j->get<bool>();
}

// Observers are matched by the constants returned here, so a new kind of world notice needs its
// own line before they can hear it.
const char* noticeName(const std::string& worldName) {
    if (worldName == "didLaunch")
        return NSWorkspaceDidLaunchApplicationNotification;
    if (worldName == "didTerminate")
        return NSWorkspaceDidTerminateApplicationNotification;
    if (worldName == "didActivate")
        return NSWorkspaceDidActivateApplicationNotification;
    if (worldName == "activeSpaceDidChange")
        return NSWorkspaceActiveSpaceDidChangeNotification;
    if (worldName == "didHide")
        return NSWorkspaceDidHideApplicationNotification;
    if (worldName == "didUnhide")
        return NSWorkspaceDidUnhideApplicationNotification;
    if (worldName == "didWake")
        return NSWorkspaceDidWakeNotification;
    if (worldName == "runningApplications")
        return runningApplicationsDidChange;
    return "";
}

} // namespace

std::optional<NSRunningApplication> NSRunningApplication::withProcessIdentifier(pid_t pid) {
    for (const NSRunningApplication& app : NSWorkspace::runningApplications())
        if (app.processIdentifier == pid)
            return app;
    return std::nullopt;
}

// Instances of one application share a bundle identifier, so there can be several results. Moving
// the elements out is fine because the fetched list is a temporary that lives only for this loop.
std::vector<NSRunningApplication>
NSRunningApplication::runningApplications(std::string_view bundleIdentifier) {
    std::vector<NSRunningApplication> result;
    for (NSRunningApplication& app : NSWorkspace::runningApplications())
        if (app.bundleIdentifier == bundleIdentifier)
            result.push_back(std::move(app));
    return result;
}

bool NSRunningApplication::terminate() const {
    return yes(sim::callOrNone("ws.terminate", Json{{"pid", processIdentifier}}));
}

// Sent by pid, and the object itself stays as it was: its hidden field keeps the old value until
// the application is fetched again.
bool NSRunningApplication::hide() const {
    return yes(sim::callOrNone("ws.hide", Json{{"pid", processIdentifier}}));
}

bool NSRunningApplication::unhide() const {
    return yes(sim::callOrNone("ws.unhide", Json{{"pid", processIdentifier}}));
}

bool NSRunningApplication::activate() const {
    const auto answer = sim::callOrNone("activate", Json{{"pid", processIdentifier}});
    // Unlike in terminate, hide and unhide, an answer of whatever type or value counts as success.
    return answer.has_value();
}

namespace NSWorkspace {

// A failed request looks the same as nothing running, so the lookups built on this report not
// found in both cases.
std::vector<NSRunningApplication> runningApplications() {
    std::vector<NSRunningApplication> result;
    if (const auto answer = sim::callOrNone("ws.running", Json::object());
        answer && answer->is_array())
        for (const Json& j : *answer)
            result.push_back(appOf(j));
    return result;
}

std::optional<NSRunningApplication> frontmostApplication() {
    return optionalApp(sim::callOrNone("ws.frontmost", Json::object()));
}

std::optional<NSRunningApplication> menuBarOwningApplication() {
    return optionalApp(sim::callOrNone("ws.menuBarOwner", Json::object()));
}

std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) {
    const auto answer = sim::callOrNone("ws.urlForBundleID", Json{{"bundleID", bundleIdentifier}});
    if (!answer || !answer->is_string())
        return std::nullopt;
    return answer->get<std::string>();
}

namespace {

std::optional<NSImage> imageOf(const std::optional<Json>& answer) {
    if (!answer || !answer->is_object())
        return std::nullopt;
    const std::string icon = answer->value("icon", "");
    return NSImage{icon.empty() ? std::nullopt : std::optional(icon), answer->value("name", ""),
                   answer->value("bundleID", "")};
}

} // namespace

NSImage iconForFile(const std::string& path) {
    if (auto image = imageOf(sim::callOrNone("ws.icon", Json{{"path", path}})))
        return *image;
    // With no usable answer the last path component serves as the name: /Applications/Foo.app
    // gives Foo.app. A path without a slash is kept whole, since npos + 1 wraps to 0.
    std::string name = path.substr(path.rfind('/') + 1);
    return NSImage{std::nullopt, name, path};
}

std::optional<NSImage> iconOfRunningApplication(pid_t pid) {
    return imageOf(sim::callOrNone("ws.appIcon", Json{{"pid", pid}}));
}

void activateFileViewerSelecting(const std::vector<std::string>& paths) {
    sim::callOrNone("ws.reveal", Json{{"paths", paths}});
}

bool openURL(std::string_view url) {
    const auto answer = sim::callOrNone("ws.openURL", Json{{"url", url}});
    return answer && answer->is_boolean() && answer->get<bool>();
}

void openApplication(const std::string& path, const OpenConfiguration& configuration,
                     const std::function<void(std::optional<NSRunningApplication>,
                                              std::optional<std::string>)>& completion) {
    std::string bundleID;
    // Launching goes by bundle identifier, so the path is first looked up among the installed
    // applications. The strings must be equal, so a trailing slash is enough to prevent a match.
    if (const auto installed = sim::callOrNone("ws.installed", Json::object());
        installed && installed->is_array())
        for (const Json& j : *installed)
            if (j.value("path", "") == path)
                bundleID = j.value("bundleID", "");
    // Covers a path that is not installed, an entry without an identifier and a failed request
    // alike; no launch is sent.
    if (bundleID.empty()) {
        completion(std::nullopt, "The application “" + path + "” could not be found.");
        return;
    }
    std::optional<Json> answer;
    if (configuration.createsNewApplicationInstance)
        answer = sim::callOrNone("launch", Json{{"name", bundleID}, {"newInstance", true}});
    else
        answer = sim::callOrNone("launch", Json{{"name", bundleID}});
    if (!answer) {
        completion(std::nullopt, "The application could not be launched.");
        return;
    }
    const pid_t pid = answer->value("pid", 0);
    // Activation comes before the lookup below, so the completion's application is fetched after
    // that request.
    if (configuration.activates)
        sim::callOrNone("activate", Json{{"pid", pid}});
    // The error is empty even if the pid is not in the running list, so both arguments can be
    // empty.
    completion(NSRunningApplication::withProcessIdentifier(pid), std::nullopt);
}

std::optional<std::string> urlForApplicationToOpenURL(std::string_view url) {
    const auto answer = sim::callOrNone("ws.appToOpenURL", Json{{"url", url}});
    if (!answer || !answer->is_string())
        return std::nullopt;
    return answer->get<std::string>();
}

std::optional<std::string> urlForApplicationToOpen(const std::string& path) {
    const auto answer = sim::callOrNone("ws.appToOpen", Json{{"path", path}});
    if (!answer || !answer->is_string())
        return std::nullopt;
    return answer->get<std::string>();
}

void open(const std::string& path, const std::string& appPath,
          const OpenConfiguration& configuration,
          const std::function<void(std::optional<NSRunningApplication>,
                                   std::optional<std::string>)>& completion) {
    // Activation travels inside this request, where openApplication sends it separately. An answer
    // without a pid is reported as a failure.
    const auto answer = sim::callOrNone(
        "ws.openFile",
        Json{{"path", path}, {"app", appPath}, {"activates", configuration.activates}});
    if (!answer || !answer->is_object() || !answer->contains("pid")) {
        completion(std::nullopt, "The file “" + path + "” could not be opened.");
        return;
    }
    completion(NSRunningApplication::withProcessIdentifier(answer->value("pid", 0)), std::nullopt);
}

ObserverToken addObserver(std::string_view name,
                          std::function<void(const std::optional<NSRunningApplication>&)> handler) {
    // Both captures own their data, because the handler outlives this call and the name is only a
    // view. The handler runs directly as the notice is delivered, with no hop to the main queue,
    // so it must suit the delivering thread.
    return sim::addNoticeHandler(
        [wanted = std::string(name), handler = std::move(handler)](const Json& notice) {
            if (notice.value("notice", "") != "workspace" ||
                wanted != noticeName(notice.value("name", "")))
                return;
            // A notice without a pid still reaches the handler, with no application.
            std::optional<NSRunningApplication> app;
            if (notice.contains("pid")) {
                // Filled from the notice and not from the running list, where a terminated
                // application may no longer be found. Only the pid, bundle identifier and
                // terminated flag are set; the name, path and other fields keep their defaults.
                app = NSRunningApplication{};
                app->processIdentifier = notice.value("pid", 0);
                if (const std::string id = notice.value("bundleID", ""); !id.empty())
                    app->bundleIdentifier = id;
                app->terminated = wanted == NSWorkspaceDidTerminateApplicationNotification;
            }
            handler(app);
        });
}

void removeObserver(ObserverToken token) {
    sim::removeNoticeHandler(token);
}

} // namespace NSWorkspace

} // namespace mac
