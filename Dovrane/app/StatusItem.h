#pragma once

// An icon of the app's at the right of the menu bar, with the menu it shows
// when clicked, as the app's own icon and the menu-bar hiding use it. The
// menu is asked for each time it is about to open. The desktop makes them
// over the system's status bar (`desktop::makeStatusItem`).
//
// Main thread only; the menu's callbacks run on the main queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::app {

/// One item of a status item's menu; a separator has no title.
struct StatusMenuItem {
    std::string title{};
    /// Pressed with Command; empty for none.
    std::string keyEquivalent{};
    bool separator = false;
    /// Shows a check mark.
    bool checked = false;
    bool enabled = true;
    /// Run when the item is chosen.
    std::function<void()> action{};

    static StatusMenuItem separatorItem() {
        StatusMenuItem item;
        item.separator = true;
        return item;
    }
};

class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    /// Whether the item has a button to draw an image on.
    virtual bool hasButton() const = 0;
    /// The button's image: a system symbol, with its accessibility text.
    virtual void setImage(const std::string& symbolName,
                          const std::string& accessibilityDescription) = 0;
    /// Attaches the menu; `menuNeedsUpdate` gives its items each time it is
    /// about to open.
    virtual void setMenu(std::function<std::vector<StatusMenuItem>()> menuNeedsUpdate) = 0;

    /// Its width in the menu bar: `variableLength` fits the button, any
    /// other length is points (0 takes no room).
    virtual void setLength(double) {}
    virtual double length() const { return variableLength; }
    /// The button's action when clicked, for an item without a menu.
    virtual void setAction(std::function<void()>) {}
    /// The button's accessibility label.
    virtual void setAccessibilityLabel(const std::string&) {}
    /// Mouse entered and exited over the button, on the main queue.
    virtual void setHoverHandlers(std::function<void()>, std::function<void()>) {}
    /// The display its button's window is on, when it is on one.
    virtual std::optional<std::uint32_t> display() const { return std::nullopt; }

    static constexpr double variableLength = -1;
};

} // namespace dovrane::app
