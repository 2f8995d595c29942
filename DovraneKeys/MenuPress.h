#pragma once

// Working other apps' menus through Accessibility instead of sending keys:
// opening (or closing) the menu bar of the app that owns it, and pressing
// the frontmost app's enabled menu item for a Command shortcut, so that a
// shortcut reaches the app as the app itself would carry it out.
//
// One per helper, owned by the effect performer's owner. `pressMenuItem`
// and the item cache belong to the main thread; `focusMenuBar` returns at
// once and does its Accessibility work on the serial menu-bar queue, where
// `menuBarTarget` also runs.

#include "DovraneKit/Keys.h"
#include "mac/Accessibility.h"
#include "mac/Dispatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovrane::keys {

class MenuPress {
public:
    using Layout = std::optional<std::vector<std::uint8_t>>;

    struct Outside {
        std::function<std::optional<pid_t>()> frontmostPid;
        /// The app whose menus the menu bar shows.
        std::function<std::optional<pid_t>()> menuBarOwnerPid;
        /// The text `key` types on `layout` without modifiers.
        std::function<std::optional<std::string>(std::uint16_t key,
                                                 const std::vector<std::uint8_t>& layout)>
            translate;
        std::function<void(std::string_view)> log;

        static Outside system();
    };

    /// An element and the action that opens or closes the menu bar.
    using Target = std::pair<mac::AXUIElement, std::string>;

    MenuPress(Scheduler& scheduler, Outside outside = Outside::system());

    void focusMenuBar();
    /// What `focusMenuBar` performs for the app `pid` (the focused app
    /// without one); logs why when there is nothing.
    std::optional<Target> menuBarTarget(std::optional<pid_t> pid);

    /// Presses the frontmost app's enabled item with this Command shortcut;
    /// true when a press succeeded.
    bool pressMenuItem(KeyStroke stroke, const Layout& layout);
    /// The first enabled item with the shortcut under `element`, depth first.
    std::optional<mac::AXUIElement> findMenuItem(const mac::AXUIElement& element, int depth,
                                                 KeyStroke stroke,
                                                 std::optional<std::string_view> character);

private:
    mac::Queue& queue();

    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<mac::Queue> queue_;
    /// Found items by process and stroke ("8/8" for left Command+C).
    std::unordered_map<pid_t, std::unordered_map<std::string, mac::AXUIElement>> cache_;
};

/// The text a key types on the layout with no modifiers, or nothing.
std::optional<std::string> character(std::uint16_t key, const std::vector<std::uint8_t>& layout);

} // namespace dovrane::keys
