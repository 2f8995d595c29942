#pragma once

// One of the app's two ordinary windows, the first-run setup window and the
// settings window. A slot builds its window on first use and keeps it for
// the life of the process: closing only hides it, and the next `show`
// brings back the same window with its state. A window shown while the app
// was not active floats until it first becomes key, so it is not lost
// behind the app the user was in. The first showing makes the window in
// one turn of the main loop, draws it ahead in the next and brings it
// forward in a third, so that none keeps the loop from the pointer long.
//
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "app/SlotWindow.h"
#include "settings/SettingsNav.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::app {

class WindowSlot {
public:
    struct Screen {
        Rect frame;
        /// Less the menu bar and the Dock.
        Rect visibleFrame;
    };

    struct Outside {
        /// Builds the slot's window with its title; `sidebar` for the
        /// settings window's sidebar layout.
        std::function<std::unique_ptr<SlotWindow>(const std::string& title, bool sidebar)> build;
        /// The screens, in the platform's order, the main one first.
        std::function<std::vector<Screen>()> screens;
        std::function<Point()> pointer;
        /// Activates the app; answers whether it is active afterwards.
        std::function<bool()> activate;
        /// Activates the running app bringing all its windows forward.
        std::function<void()> activateAllWindows;
        std::function<void(std::string_view line)> log;
        /// Runs the block on a later turn of the main loop.
        std::function<void(std::function<void()> block)> nextTurn;
    };

    /// `nav`: the pages a tab given to `show` selects (the settings window's
    /// slot); none for a window without pages.
    WindowSlot(std::string title, bool sidebar, Outside outside,
               settings::SettingsNav* nav = nullptr);

    /// "Set up " followed by the product's name.
    static std::string setupTitle();
    /// The product's name followed by " Settings".
    static std::string settingsTitle();

    const std::string& title() const { return title_; }
    bool isVisible() const { return window_ && window_->isVisible(); }
    /// The window, once built.
    SlotWindow* window() const { return window_.get(); }

    /// Shows the window, building it first if needed, on the screen under
    /// the pointer when it was hidden, and brings the app forward. A tab
    /// selects a page of the settings window; other slots ignore it. A
    /// window built now comes forward two turns of the main loop later.
    void show(std::optional<settings::SettingsTab> tab = std::nullopt);
    /// Hides the window when there is one, and forgets a showing still to
    /// come.
    void close();

private:
    void bringForward();
    void place();

    std::string title_;
    bool sidebar_;
    Outside outside_;
    settings::SettingsNav* nav_;
    std::unique_ptr<SlotWindow> window_;
    /// Built, and to come forward on a later turn.
    bool pending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace dovrane::app
