#pragma once

// The workspace: running applications, the frontmost app, installed apps,
// opening apps, and the workspace notifications.

#include "mac/CGEvent.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mac {

enum class NSApplicationActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

/// A snapshot of a running application, taken when asked for.
struct NSRunningApplication {
    pid_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::string localizedName;
    /// Path of the app bundle, when it has one.
    std::optional<std::string> bundleURL;
    NSApplicationActivationPolicy activationPolicy = NSApplicationActivationPolicy::regular;
    bool hidden = false;
    bool active = false;
    bool terminated = false;
    friend bool operator==(const NSRunningApplication&, const NSRunningApplication&) = default;

    /// The app of a process, when it runs.
    static std::optional<NSRunningApplication> withProcessIdentifier(pid_t pid);
    static std::vector<NSRunningApplication> runningApplications(std::string_view bundleIdentifier);
    /// An ordinary quit request; whether it was sent.
    bool terminate() const;
    bool hide() const;
    bool unhide() const;
    /// Brings the app forward (all its windows).
    bool activate() const;
};

inline constexpr const char* NSWorkspaceDidLaunchApplicationNotification =
    "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* NSWorkspaceDidTerminateApplicationNotification =
    "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* NSWorkspaceDidActivateApplicationNotification =
    "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* NSWorkspaceActiveSpaceDidChangeNotification =
    "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* NSWorkspaceDidHideApplicationNotification =
    "NSWorkspaceDidHideApplicationNotification";
inline constexpr const char* NSWorkspaceDidUnhideApplicationNotification =
    "NSWorkspaceDidUnhideApplicationNotification";
inline constexpr const char* NSWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";
/// Not a notification of macOS's centre: the key-value change of
/// `runningApplications`.
inline constexpr const char* runningApplicationsDidChange = "runningApplications";

/// The Dock's private `CoreDockSendNotification(name, 0)`:
/// "com.apple.showdesktop.awake" toggles its Show desktop.
void CoreDockSendNotification(std::string_view name);

/// `Bundle(url:)?.bundleIdentifier` of an app bundle's path; none when no
/// bundle is there or it has no identifier.
std::optional<std::string> bundleIdentifierOfBundleAt(std::string_view path);

namespace NSWorkspace {

std::vector<NSRunningApplication> runningApplications();
std::optional<NSRunningApplication> frontmostApplication();
std::optional<NSRunningApplication> menuBarOwningApplication();
/// The bundle path of the installed app with this identifier.
std::optional<std::string> urlForApplication(std::string_view bundleIdentifier);

/// An app's icon: the icon theme's image of `iconName`, or else a tile with
/// the app's initial in a colour `seed` picks.
struct NSImage {
    std::optional<std::string> iconName;
    std::string name;
    std::string seed;
    friend bool operator==(const NSImage&, const NSImage&) = default;
};
/// `NSWorkspace.icon(forFile:)` of an app bundle; a generic tile named
/// after the file for anything else.
NSImage iconForFile(const std::string& path);
/// `NSRunningApplication.icon`; none when no such process runs.
std::optional<NSImage> iconOfRunningApplication(pid_t pid);

struct OpenConfiguration {
    bool activates = true;
    bool createsNewApplicationInstance = false;
};
/// Opens the app at a bundle path. The completion gets the app, or an error
/// text; it runs on the calling thread before this returns.
void openApplication(const std::string& path, const OpenConfiguration& configuration,
                     const std::function<void(std::optional<NSRunningApplication>,
                                              std::optional<std::string> error)>& completion);

/// `urlForApplication(toOpen:)`: the bundle path of the app that opens the
/// file or folder at `path`; none when no app does.
std::optional<std::string> urlForApplicationToOpen(const std::string& path);
/// `open(_:withApplicationAt:configuration:completionHandler:)`: opens the
/// file or folder with the app at `appPath`. The completion gets the app,
/// or an error text; it runs on the calling thread before this returns.
void open(const std::string& path, const std::string& appPath,
          const OpenConfiguration& configuration,
          const std::function<void(std::optional<NSRunningApplication>,
                                   std::optional<std::string> error)>& completion);

/// `urlForApplication(toOpen:)` of a URL: the bundle path of the app that
/// opens URLs of its scheme; none when no app does.
std::optional<std::string> urlForApplicationToOpenURL(std::string_view url);

/// Opens a URL with the app that handles its scheme; whether one took it.
/// "spotlight:" URLs show Spotlight's panel.
bool openURL(std::string_view url);

/// `desktopImageURL(for:)`: the file of the display's desktop picture.
std::optional<std::string> desktopImageURL(std::uint32_t display);

/// `activateFileViewerSelecting`: a Finder window with these files selected.
void activateFileViewerSelecting(const std::vector<std::string>& paths);

using ObserverToken = std::uint64_t;
/// Observes one notification (any of the names above). The handler gets the
/// application of the notification (`NSWorkspaceApplicationKey`), when it
/// names one. Handlers run on the thread that made the change known.
ObserverToken addObserver(std::string_view name,
                          std::function<void(const std::optional<NSRunningApplication>&)> handler);
void removeObserver(ObserverToken token);

} // namespace NSWorkspace

} // namespace mac
