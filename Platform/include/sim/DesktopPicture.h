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

/// A window of another app, at its own size (points, one pixel each): title
/// bar with its buttons, the app's icon and title, and a plain document.
/// `active`: the window of the frontmost app, whose buttons are coloured.
QImage drawWindowPicture(const std::string& title, const std::string& appName,
                         const std::string& bundleID, int width, int height, bool active);

/// An app's icon: a rounded square in a colour of its bundle identifier with
/// the first letter of its name.
QImage drawAppIcon(const std::string& appName, const std::string& bundleID, int size);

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
