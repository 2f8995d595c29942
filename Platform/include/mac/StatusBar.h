#pragma once

// The system status bar: an app's icons at the right of the menu bar, each
// with the menu it shows when clicked. The menu's delegate rebuilds it each
// time it is about to open, so the items are asked for at that moment.
//
// Main thread only; the menu's callbacks run on the main queue.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mac {

/// One item of a menu; a separator has no title.
struct NSMenuItem {
    std::string title{};
    /// Pressed with Command; empty for none.
    std::string keyEquivalent{};
    bool separator = false;
    /// Shows a check mark (state on).
    bool checked = false;
    bool enabled = true;
    /// The item's action, run when it is chosen.
    std::function<void()> action{};

    static NSMenuItem separatorItem() {
        NSMenuItem item;
        item.separator = true;
        return item;
    }
};

class NSStatusItem {
public:
    virtual ~NSStatusItem() = default;

    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    /// Whether the item has a button to draw an image on.
    virtual bool hasButton() const = 0;
    /// The button's image: a system symbol, with its accessibility text.
    virtual void setImage(const std::string& symbolName,
                          const std::string& accessibilityDescription) = 0;
    /// Attaches the menu. `menuNeedsUpdate` is its delegate's callback,
    /// asked for the items each time the menu is about to open.
    virtual void setMenu(std::function<std::vector<NSMenuItem>()> menuNeedsUpdate) = 0;
};

/// `NSStatusBar.system.statusItem(withLength: variableLength)` with its
/// autosave name.
std::unique_ptr<NSStatusItem> makeStatusItem(const std::string& autosaveName);

} // namespace mac
