#pragma once

// The Alt+Tab switcher's two sides as plain interfaces, so the module is
// built and tested without widgets and the views never reach the platform:
// `SwitcherTile`, what one tile shows, and `SwitcherPanelHandle`, what the
// module asks of its panel.
//
// Screen space throughout (origin bottom left of the main screen, y up).
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Image.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::switcher {

/// One window as a tile shows it.
struct SwitcherTile {
    /// The window number.
    std::uint32_t id = 0;
    /// The text under the picture.
    std::string title;
    /// The app's icon.
    std::optional<taskbar::AppIcon> icon;
    /// "Minimised", "Hidden" or none.
    std::optional<std::string> status;
    friend bool operator==(const SwitcherTile&, const SwitcherTile&) = default;
};

/// The switcher's panel as the module drives it.
class SwitcherPanelHandle {
public:
    virtual ~SwitcherPanelHandle() = default;

    /// Orders the panel in once off-screen, so that the first real showing
    /// does not pay for making its window.
    virtual void warm() = 0;
    /// Draws the icons of these tiles ahead, so that a showing with them
    /// only lays them out.
    virtual void warmIcons(const std::vector<SwitcherTile>& tiles) { (void)tiles; }
    /// Lays the tiles out for the display's visible frame and shows the
    /// panel centred on it; tiles of windows it already had keep their
    /// pictures.
    virtual void show(const std::vector<SwitcherTile>& tiles, int selected, const Rect& screen) = 0;
    /// Marks the tile at `selected`, redrawing only the tiles whose mark
    /// changes.
    virtual void select(int selected) = 0;
    /// The picture of one window's tile.
    virtual void setThumbnail(const Image& image, std::uint32_t id) = 0;
    virtual void orderOut() = 0;

    /// The pointer moved over the tile at an index; the tile at an index
    /// was clicked. Set by the module.
    std::function<void(int)> onHover = [](int) {};
    std::function<void(int)> onClick = [](int) {};
};

} // namespace dovrane::switcher
