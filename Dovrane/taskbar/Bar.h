#pragma once

// The two sides of the taskbar as plain interfaces, so the module is built
// and tested without widgets and the views never reach the platform:
// `BarPanelHandle`, what the taskbar module asks of one display's bar panel,
// and `BarActions`, what a bar's views ask of the module, as one narrow
// interface per asker.
//
// Screen space throughout (origin bottom left of the main screen, y up).
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/TaskbarButtons.h"
#include "DovraneKit/TaskbarPrefs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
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

/// Which list the group list shows: a group's windows (by bundle
/// identifier) or the buttons behind a bar's overflow button.
struct OverflowList {
    friend bool operator==(const OverflowList&, const OverflowList&) = default;
};
using ListSource = std::variant<std::string, OverflowList>;

/// Where a task button was used: the display of its bar (none outside a
/// panel) and its frame.
struct ButtonPlace {
    std::optional<std::uint32_t> display;
    Rect anchor;
};

/// One item of a context menu: its title and what choosing it does.
struct MenuItem {
    std::string title;
    std::function<void()> action;
    /// Pressed with Command; empty for none.
    std::string keyEquivalent{};
    bool checked = false;
    bool enabled = true;
    bool separator = false;
};

/// The faces that arrived in one batch: apps by bundle identifier, apps
/// without one by pid, and files by path.
struct ArrivedFaces {
    std::set<std::string> apps;
    std::set<std::int32_t> pids;
    std::set<std::string> files;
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
    virtual void setButtons(std::vector<TaskbarButton> buttons, CombineMode mode) = 0;
    /// The Start button's frame, none without one.
    virtual std::optional<Rect> startButtonFrame() const = 0;
    virtual void setStartOpen(bool open) = 0;
    /// Clicks the n-th task button shown, counting from 1; false when there
    /// is none.
    virtual bool clickVisibleButton(std::size_t n) = 0;
    virtual std::vector<TaskbarButton> hiddenButtons() const = 0;
    /// Redraws the badges of the buttons of these apps.
    virtual void updateBadges(const std::vector<std::string>& changed) = 0;
    /// Marks the group button or the overflow button whose list is open.
    virtual void setOpenList(std::optional<ListSource> source) = 0;
    /// Lays the bar out now when it needs it (which re-anchors an open list).
    virtual void layoutIfNeeded() = 0;
    /// The first shown button of the app's group, with its frame; none when
    /// the bar shows no such group.
    virtual std::optional<std::pair<Rect, std::vector<TaskbarButton>>>
    shownGroup(const std::string& bundleID) const = 0;
    /// The overflow button; none while it is hidden.
    virtual std::optional<Rect> overflowFrame() const = 0;
    /// Icons and names of these apps and files arrived: the buttons that
    /// show them ask again.
    virtual void refreshFaces(const ArrivedFaces&) {}
};

/// The list of a group's windows or of the overflow buttons, as the module
/// drives it (a flyout of the views).
class GroupListHandle {
public:
    virtual ~GroupListHandle() = default;
    virtual bool isOpen() const = 0;
    /// What the list was last asked to show; none before its first use.
    virtual const std::optional<ListSource>& source() const = 0;
    /// The display of the bar that opened it.
    virtual std::uint32_t displayID() const = 0;
    virtual void setDisplayID(std::uint32_t display) = 0;
    /// Fills, sizes and places the list without opening it; no source
    /// keeps the current one.
    virtual void show(const std::vector<TaskbarButton>& buttons, std::optional<ListSource> source,
                      const Rect& anchor) = 0;
    /// Closes an open list, else opens it unless it closed a moment ago.
    virtual void toggle(const Rect& anchor) = 0;
    virtual void close() = 0;
};

/// The Start menu as the module drives it: one menu for every bar, opened
/// at the Start button that asked for it.
class StartMenuHandle {
public:
    virtual ~StartMenuHandle() = default;
    virtual bool isOpen() const = 0;
    /// Closes an open menu, else opens it at the anchor unless it closed
    /// less than 0.4 s ago.
    virtual void toggle(const Rect& anchor) = 0;
    virtual void close() = 0;
    /// The installed apps it lists, as (name, bundle path) pairs in list
    /// order; empty before its first opening.
    virtual std::vector<std::pair<std::string, std::string>> appEntries() const = 0;
};

/// The Show desktop peek: every display covered by its wallpaper.
class DesktopPeek {
public:
    virtual ~DesktopPeek() = default;
    /// Covers every display; nothing when shown.
    virtual void show() = 0;
    /// Takes the covers away at once; nothing when hidden.
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
};

/// What a task button asks: its click, its menu, a new window of its app,
/// and bringing it forward under a dragged file.
class TaskButtonActions {
public:
    virtual ~TaskButtonActions() = default;
    virtual void click(const BarItem& item, bool shift, const ButtonPlace& place) = 0;
    virtual void newWindow(const BarItem::Kind& kind) = 0;
    virtual void activateForDrop(const BarItem::Kind& kind) = 0;
    /// The task button's right-click menu, built anew each time.
    virtual std::vector<MenuItem> contextMenu(const BarItem::Kind&) { return {}; }
};

/// What the bar's own buttons and a press on the bar ask.
class BarButtonActions {
public:
    virtual ~BarButtonActions() = default;
    /// The Start button of the bar on that display (none: a bar without a
    /// panel) was clicked.
    virtual void toggleStart(std::optional<std::uint32_t> display) = 0;
    virtual void toggleDesktop() = 0;
    /// The pointer entered (true) or left the Show desktop button.
    virtual void desktopHover(bool inside) = 0;
    virtual void showOverflow(std::optional<std::uint32_t> display) = 0;
    /// A mouse-down on a bar: closes the Start menu and the previews.
    virtual void barMouseDown() = 0;
    /// The bar's own right-click menu (the quick menu), built anew each time.
    virtual std::vector<MenuItem> barMenu() { return {}; }
};

/// What a bar reports as its task buttons move.
class BarLayoutActions {
public:
    virtual ~BarLayoutActions() = default;
    /// The bar of that display laid its task buttons out.
    virtual void reanchorList(std::optional<std::uint32_t>) {}
    /// A drag ended with the apps in this order and these pinned.
    virtual void reorder(const std::vector<std::optional<std::string>>& apps,
                         const std::vector<std::string>& pinned) = 0;
};

/// What a button shows of its app: the icon, the names and the Dock badge.
class ButtonFaces {
public:
    virtual ~ButtonFaces() = default;
    virtual std::optional<AppIcon> buttonIcon(const TaskbarButton& button) = 0;
    virtual std::string appName(const BarItem& item) = 0;
    /// A button's own name: its window title, else its app's name.
    virtual std::string buttonName(const TaskbarButton& button) { return button.title; }
    /// The Dock badge of an app; none without one; empty for a dot.
    virtual std::optional<std::string> badge(const std::string& bundleID) = 0;
};

/// What a row of the group list asks: bring the window forward or launch
/// the pinned app, close the window; and the list's "New window" entry.
class GroupListActions {
public:
    virtual ~GroupListActions() = default;
    virtual void activate(const TaskbarButton&) {}
    virtual void closeWindow(std::uint32_t) {}
    virtual void newWindow(const BarItem::Kind& kind) = 0;
};

/// The Quick Launch strip's side: a path's icon and name, opening it
/// (bringing the app that opened it forward), showing it in Finder, and
/// taking it off the list.
class QuickLaunchActions {
public:
    virtual ~QuickLaunchActions() = default;
    virtual std::optional<AppIcon> fileIcon(const std::string&) { return std::nullopt; }
    virtual std::string fileName(const std::string& path) { return path; }
    virtual void openPath(const std::string&) {}
    virtual void revealPath(const std::string&) {}
    virtual void removeFromQuickLaunch(const std::string&) {}
};

/// What a bar's views ask of the taskbar module, by asker: the module hands
/// this record to every panel and to the group list it makes, and each view
/// keeps only the side it uses. The record does not own what it refers to.
struct BarActions {
    TaskButtonActions& tasks;
    BarButtonActions& buttons;
    BarLayoutActions& layout;
    ButtonFaces& faces;
    GroupListActions& list;
    QuickLaunchActions& quickLaunch;
};

} // namespace dovrane::taskbar
