#pragma once

// What the Start menu and its panel say to each other: the panel is a view
// the program makes, the menu its logic, and neither knows the other's
// class.
//
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/PowerUserMenu.h"
#include "taskbar/Bar.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::start {

/// One row of the list as the panel draws it: a header ("A", "Best match",
/// "Apps") or an app with its icon.
struct StartMenuRow {
    bool header = false;
    std::string title;
    std::optional<taskbar::AppIcon> icon;
    friend bool operator==(const StartMenuRow&, const StartMenuRow&) = default;
};

/// The login user as the bottom row shows them: the full name and the
/// picture's file, none for the person symbol.
struct StartMenuUser {
    std::string fullName;
    std::optional<std::string> picture;
    friend bool operator==(const StartMenuUser&, const StartMenuUser&) = default;
};

/// The search field's commands the menu handles.
enum class StartKey { enter, escape, down, up };

/// What the panel hands the menu.
class StartMenuActions {
public:
    virtual ~StartMenuActions() = default;
    /// The open sequence placed the panel and is about to show it.
    virtual void willOpen() = 0;
    /// The user edited the search text.
    virtual void textChanged() = 0;
    /// Whether the menu handled the key; unhandled keys go to the field.
    virtual bool keyCommand(StartKey key) = 0;
    /// An app row was clicked.
    virtual void openRow(std::size_t row) = 0;
    /// The bottom row's buttons.
    virtual void userButton() = 0;
    virtual void settingsButton() = 0;
    virtual void systemSettingsButton() = 0;
    virtual void powerButton() = 0;
    /// A click beside the power card.
    virtual void hidePowerMenu() = 0;
    /// An entry of the power card.
    virtual void power(PowerAction action) = 0;
};

/// The menu's panel, as the menu drives it.
class StartMenuPanel {
public:
    virtual ~StartMenuPanel() = default;
    virtual bool isOpen() const = 0;
    /// Closes an open panel, else runs the open sequence at the anchor (which
    /// calls `willOpen`) unless it closed less than 0.4 s ago.
    virtual void toggle(const Rect& anchor) = 0;
    virtual void close() = 0;
    virtual std::string text() const = 0;
    /// Empties the field; not an edit of the user's.
    virtual void clearText() = 0;
    /// Rebuilds the list with these rows, scrolled to its top; no rows shows
    /// "No apps match".
    virtual void showRows(const std::vector<StartMenuRow>& rows) = 0;
    /// Marks the row selected, and no other, and scrolls it into view with
    /// the header above it.
    virtual void selectRow(std::optional<std::size_t> row) = 0;
    /// Shows or hides the power card; the power button looks open with it.
    virtual void setPowerShown(bool shown) = 0;
};

} // namespace dovrane::start
