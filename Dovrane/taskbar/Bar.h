#pragma once

// The two sides of the taskbar as plain interfaces, so the module is built
// and tested without widgets and the views never reach the platform:
// `BarPanelHandle`, what the taskbar module asks of one display's bar panel,
// and `BarActions`, what a bar's views ask of the module.
//
// Screen space throughout (origin bottom left of the main screen, y up).
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/TaskbarButtons.h"
#include "DovraneKit/TaskbarPrefs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

/// One screen as the bar sees it (`NSScreen`).
struct BarScreen {
    Rect frame;
    /// The frame less the menu bar and the Dock.
    Rect visibleFrame;
    /// `NSScreenNumber`; none when the screen has none.
    std::optional<std::uint32_t> number;
    friend bool operator==(const BarScreen&, const BarScreen&) = default;
};

/// An app's icon as the workspace gives it: the icon theme's image of that
/// name, or else a tile made from the app's name; `seed` picks the tile's
/// colour.
struct AppIcon {
    std::optional<std::string> themeIcon;
    std::string name;
    std::string seed;
    friend bool operator==(const AppIcon&, const AppIcon&) = default;
};

/// One display's bar panel as the module drives it.
class BarPanelHandle {
public:
    virtual ~BarPanelHandle() = default;
    virtual std::uint32_t displayID() const = 0;
    /// Applies the settings and the screen's geometry; any number of times.
    virtual void place(const TaskbarPrefs& prefs, const BarScreen& screen) = 0;
    /// Brings an auto-hiding bar into view and arms its hide check.
    virtual void reveal(bool animated) = 0;
    /// Stops the hide check and the tray items and closes the window.
    virtual void close() = 0;
    /// The window's frame.
    virtual Rect frame() const = 0;

    /// The bar's settings, which it applies when they differ.
    virtual const TaskbarPrefs& barPrefs() const = 0;
    virtual void setBarPrefs(const TaskbarPrefs& prefs) = 0;
    virtual void setButtons(const std::vector<TaskbarButton>& buttons, CombineMode mode) = 0;
    /// The Start button's frame, none without one.
    virtual std::optional<Rect> startButtonFrame() const = 0;
    virtual void setStartOpen(bool open) = 0;
    /// Clicks the n-th task button shown, counting from 1; false when there
    /// is none.
    virtual bool clickVisibleButton(std::size_t n) = 0;
    virtual std::vector<TaskbarButton> hiddenButtons() const = 0;
    /// Redraws the badges of the buttons of these apps.
    virtual void updateBadges(const std::vector<std::string>& changed) = 0;
};

/// What a bar's views ask of the taskbar module.
class BarActions {
public:
    virtual ~BarActions() = default;
    /// The Start button of the bar on that display (none: a bar without a
    /// panel) was clicked.
    virtual void toggleStart(std::optional<std::uint32_t> display) = 0;
    virtual void toggleDesktop() = 0;
    /// The pointer entered (true) or left the Show desktop button.
    virtual void desktopHover(bool inside) = 0;
    virtual void showOverflow(std::optional<std::uint32_t> display) = 0;
    /// A mouse-down on a bar: closes the Start menu and the previews.
    virtual void barMouseDown() = 0;
    virtual void click(const BarItem& item, bool shift) = 0;
    virtual void newWindow(const BarItem::Kind& kind) = 0;
    virtual void activateForDrop(const BarItem::Kind& kind) = 0;
    virtual void reorder(const std::vector<std::optional<std::string>>& apps,
                         const std::vector<std::string>& pinned) = 0;
    virtual std::optional<AppIcon> buttonIcon(const TaskbarButton& button) = 0;
    virtual std::string appName(const BarItem& item) = 0;
    /// The Dock badge of an app; none without one; empty for a dot.
    virtual std::optional<std::string> badge(const std::string& bundleID) = 0;
};

} // namespace dovrane::taskbar
