#pragma once

// The system status bar: an app's icons at the right of the menu bar, each
// with the menu it shows when clicked. The menu's delegate rebuilds it each
// time it is about to open, so the items are asked for at that moment.
//
// Main thread only; the menu's callbacks run on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mac {

class NSMenu;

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
    /// An action sent as a message, without a target, to whoever the menu's
    /// owner says (a Finder Sync extension's principal object); empty for none.
    std::string selector{};
    /// The menu it opens; none for an item that opens nothing.
    std::shared_ptr<NSMenu> submenu{};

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

    /// Its width in the menu bar: `NSStatusItem.variableLength` (-1) fits
    /// the button, any other length is points (0 takes no room).
    virtual void setLength(double) {}
    virtual double length() const { return variableLength; }
    /// The button's action when clicked, for an item without a menu.
    virtual void setAction(std::function<void()>) {}
    /// The button's accessibility label.
    virtual void setAccessibilityLabel(const std::string&) {}
    /// A tracking area over the button (mouse entered and exited, always
    /// active): the handlers run on the main queue.
    virtual void setHoverHandlers(std::function<void()>, std::function<void()>) {}
    /// The display its button's window is on, when it is on one.
    virtual std::optional<std::uint32_t> display() const { return std::nullopt; }

    static constexpr double variableLength = -1;
};

/// `NSStatusBar.system.statusItem(withLength: variableLength)` with its
/// autosave name.
std::unique_ptr<NSStatusItem> makeStatusItem(const std::string& autosaveName);

} // namespace mac
