#pragma once

// The app's own icon in the menu bar: the only permanent handle of an app
// without a Dock icon. Made once at start-up and kept; the app delegate
// shows or hides it as the settings say. Its menu is rebuilt each time it
// opens, so it always shows the current settings, pause state and
// frontmost app.
//
// Main thread only.

#include "DovraneKit/Prefs.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/QuickMenus.h"
#include "app/StatusItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace dovrane::app {

class MenuBarItem {
public:
    struct Outside {
        /// Whether the app's standard defaults hold `key`, of any kind.
        std::function<bool(std::string_view key)> hasDefault;
        std::function<void(std::string_view key, std::int64_t value)> writeInteger;
        std::function<std::unique_ptr<StatusItem>(const std::string& autosaveName)> makeStatusItem;
        /// The workspace's frontmost app, when it has a bundle identifier.
        std::function<std::optional<FrontApp>()> frontmost;
        std::function<const Prefs&()> prefs;
        /// Whether Option is held now.
        std::function<bool()> optionHeld;
        /// The quick menu's action for a chosen item.
        std::function<void(const QuickAction&)> run;
        /// The window store's diagnostic list, written to its log.
        std::function<void()> dumpWindows;
    };

    /// Seeds the status items' positions, then makes the icon and its menu.
    explicit MenuBarItem(Outside outside);

    bool isVisible() const { return item_->isVisible(); }
    void setVisible(bool visible) { item_->setVisible(visible); }

    /// The menu as it opens now.
    std::vector<StatusMenuItem> menuNeedsUpdate();

private:
    Outside outside_;
    std::unique_ptr<StatusItem> item_;
};

} // namespace dovrane::app
