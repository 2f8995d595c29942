#pragma once

// The Windows system menu of another app's window, opened by Alt+Space at
// the window's top-left corner: Restore, Move, Size, Minimise, Maximise and
// Close, each chosen by its access letter. The windows module decides which
// items are enabled and what each does; this builds the menu, pops it up
// from the shared key panel, so that it takes the keyboard without bringing
// the app forward, and reports the choice once the menu has gone.
//
// Main thread only; `show` runs the menu's own tracking (a nested event
// loop) and returns when the menu closes.

#include "DovraneKit/Geometry.h"
#include "ui/KeyPanel.h"
#include "windows/WindowMenuChoice.h"

#include <QMenu>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace dovrane::windows::WindowMenu {

/// The menu with those choices enabled; running an item calls `onPick`
/// with its choice.
std::unique_ptr<QMenu> menu(const std::set<Choice>& enabled, std::function<void(Choice)> onPick);

/// Pops the menu up 28 pt below the top-left corner of `frame` (window-server
/// space) and calls `onPick` once, on the main queue after the menu and its
/// key panel are gone, with the chosen item or none when the menu was
/// dismissed. Asked again while its menu is open, it closes that menu, as
/// Alt+Space does on Windows; the open menu then calls back with none and
/// the second request never calls back.
void show(const std::set<Choice>& enabled, std::function<void(std::optional<Choice>)> onPick,
          const Rect& frame, ui::KeyPanel& panel);

/// The menu being tracked from the panel, if any.
QMenu* openMenu(const ui::KeyPanel& panel);

} // namespace dovrane::windows::WindowMenu
