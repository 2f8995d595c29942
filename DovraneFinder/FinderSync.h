#pragma once

// The Finder extension's principal object: "New" with "Text Document" and
// "Folder" on the background of every folder window, handed to the
// keyboard helper, which makes the item. It holds no state: every request
// reads what it needs from Finder's controller at that moment.
//
// Made by the extension's main routine when Finder first needs it; Finder
// calls it on the main thread only.

#include "mac/FinderSync.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dovrane::finder {

class FinderSync final : public mac::FIFinderSync {
public:
    /// Posts one distributed notification: name, object, no user info.
    using Post = std::function<void(std::string_view name, const std::string& object)>;

    /// Sets Finder's folders of this extension to the root, so that every
    /// folder gets its menu.
    FinderSync(mac::FIFinderSyncController& controller, Post post);

    std::shared_ptr<mac::NSMenu> menu(mac::FIMenuKind kind) override;
    bool perform(std::string_view selector, const mac::NSMenuItem& sender) override;

    void newTextFile();
    void newFolder();

private:
    void postForTargetedFolder(std::string_view name);

    mac::FIFinderSyncController& controller_;
    Post post_;
};

} // namespace dovrane::finder
