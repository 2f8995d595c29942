#pragma once

// Finder Sync extensions: a program that Finder loads into a process of its
// own, which adds items to Finder's context menus and hears the user's
// choice. Finder asks the extension's principal object for a menu of the
// kind the user right-clicked; a chosen item's selector is sent to that
// object, with the folder that was targeted readable from the default
// controller meanwhile.
//
// Main thread only: Finder's requests reach the extension on its main queue.

#include "mac/StatusBar.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mac {

/// `FIMenuKind`.
enum class FIMenuKind {
    contextualMenuForItems = 0,     ///< a file's or folder's icon
    contextualMenuForContainer = 1, ///< the background of a folder window
    contextualMenuForSidebar = 2,
    toolbarItemMenu = 3,
};

/// `NSMenu`: a title and its items, in order.
class NSMenu {
public:
    explicit NSMenu(std::string title = {})
        : title(std::move(title)) {}

    /// `addItemWithTitle:action:keyEquivalent:`; the new item.
    NSMenuItem& addItem(std::string itemTitle, std::string action, std::string keyEquivalent) {
        NSMenuItem item;
        item.title = std::move(itemTitle);
        item.selector = std::move(action);
        item.keyEquivalent = std::move(keyEquivalent);
        return items.emplace_back(std::move(item));
    }
    /// `addItem:`.
    void addItem(NSMenuItem item) { items.push_back(std::move(item)); }

    std::string title;
    std::vector<NSMenuItem> items;
};

/// `FIFinderSync`: the extension's principal class derives from it.
class FIFinderSync {
public:
    virtual ~FIFinderSync() = default;

    /// `menuForMenuKind:`; none gives Finder nothing from this extension.
    virtual std::shared_ptr<NSMenu> menu(FIMenuKind kind) = 0;

    /// Sends an item's selector to the object, as the framework does for an
    /// item without a target. False when the object does not answer it.
    virtual bool perform(std::string_view selector, const NSMenuItem& sender) = 0;
};

/// `FIFinderSyncController`.
class FIFinderSyncController {
public:
    /// `defaultController`.
    static FIFinderSyncController& defaultController();

    /// `setDirectoryURLs:`: file URLs of the folders whose windows (and
    /// those below them) get the extension's menus.
    void setDirectoryURLs(std::set<std::string> fileURLs);
    const std::set<std::string>& directoryURLs() const { return directories_; }

    /// `targetedURL`: the folder whose window the user right-clicked, as a
    /// file URL, while Finder's request for a menu or an action is handled.
    std::optional<std::string> targetedURL() const { return targeted_; }

    /// Set by the extension's host as each request arrives.
    void setTargetedURL(std::optional<std::string> url) { targeted_ = std::move(url); }

private:
    std::set<std::string> directories_;
    std::optional<std::string> targeted_;
};

/// `NSExtensionMain`: the extension's whole program. Makes `principal`'s
/// object when Finder first needs it and serves Finder's requests until
/// Finder lets the extension go. Answers the process's exit status.
int NSExtensionMain(int argc, char** argv,
                    const std::function<std::unique_ptr<FIFinderSync>()>& principal);

/// A file URL's path, decoded, without a trailing slash (but "/" for the
/// root); none for a URL that is no file URL.
std::optional<std::string> filePathOfURL(std::string_view url);

/// The file URL of a path (`fileURLWithPath:`), percent-encoded.
std::string fileURLOfPath(std::string_view path);

} // namespace mac
