#pragma once

// Pictures of the simulated desktop as a person would see it: the wallpaper,
// the menu bar, other apps' windows (drawn here from their titles, frames,
// apps and state) and the programs' own panels (their pixels, rendered by
// each program on request). `simmac screenshot`, the screen-capture stand-in
// and the tests draw with these. Needs a QGuiApplication (text is drawn).

#include "DovraneKit/Json.h"

#include <QImage>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace sim {

/// What an app's icon is drawn from, as `NSWorkspace` describes it: the
/// icon theme's name of its glyph (empty: none), the app's name and its
/// bundle identifier, which picks the icon's colour.
struct AppIconFace {
    std::string icon;
    std::string name;
    std::string bundleID;
};

/// A window of another app, at its own size (points, one pixel each): title
/// bar with its buttons, the app's icon and title, and a plain document.
/// `active`: the window of the frontmost app, whose buttons are coloured.
QImage drawWindowPicture(const std::string& title, const AppIconFace& app, int width, int height,
                         bool active);

/// An app's icon as the Mac shows it, in its windows' title bars and so in
/// their thumbnails; the taskbar draws the same picture from the same
/// description. A rounded square in a colour of its bundle identifier holding its glyph
/// from the icon theme (/usr/share/icons/Adwaita, or $DOVRANE_ICON_THEME)
/// in white, or the first letter of its name where the theme has none.
/// `side` points at `scale` pixels a point.
QImage drawAppIcon(const AppIconFace& app, double side, double scale);

/// One display of the scene "desktop.scene" answers, at one pixel a point.
/// `panels` holds the programs' panel pictures by window number; a panel
/// without one is left out.
QImage drawDesktop(const dovrane::Json& scene, std::uint32_t display,
                   const std::map<std::uint32_t, QImage>& panels);

/// One verb of the world (`sim::callService` for a tool).
using WorldCall = std::function<dovrane::Json(const std::string& verb, const dovrane::Json& args)>;

/// Asks the world for the scene and the panels' pictures (waiting up to
/// `wait` for the programs to render them) and draws the display, the main
/// one when `display` is 0. Throws std::runtime_error naming what failed
/// (no such display, the world unreachable).
QImage screenshot(const WorldCall& call, std::uint32_t display,
                  std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

} // namespace sim
