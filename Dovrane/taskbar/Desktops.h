#pragma once

// Adding a desktop (Space) or closing the current one, as the Windows
// shortcuts for a new desktop and for closing the desktop do: Mission
// Control is opened and its Spaces bar worked through the Accessibility tree
// of the Dock's process (the add button, or the remove action of the current
// desktop's thumbnail), then a thumbnail is pressed: the new desktop, or the
// neighbour of the closed one. The current desktop comes from the window
// server's Space list.
//
// Main thread only; the waits are timers on the main queue, every one
// bounded, and one request runs at a time.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/Screens.h"
#include "DovraneKit/WindowList.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class Desktops {
public:
    using Element = AXElement;
    enum class Action { add, remove };

    struct Screen {
        Rect frame; ///< screen space
        std::optional<std::uint32_t> number;
    };

    struct Outside {
        /// The first running Dock's application element.
        std::function<std::optional<Element>()> dock;
        /// Opens "/System/Applications/Mission Control.app".
        std::function<void()> openMissionControl;
        std::function<std::vector<Element>(const Element&)> children;
        std::function<std::optional<std::string>(const Element&)> identifier;
        std::function<std::optional<Rect>(const Element&)> frame;
        std::function<void(const Element&, const std::string& action)> perform;
        /// `NSEvent.mouseLocation` and `NSScreen.screens`, screen space.
        std::function<Point()> pointer;
        std::function<std::vector<Screen>()> screens;
        /// A display's UUID string.
        std::function<std::optional<std::string>(std::uint32_t)> displayUUID;
        /// `CGSCopyManagedDisplaySpaces`.
        std::function<std::vector<PlistMap>()> managedSpaces;
        std::function<void(const std::string&)> log;

        /// The screens from `screens`.
        static Outside system(std::function<dovrane::Screens()> screens);
    };

    /// Waits of the search and the checks, and before acting.
    static constexpr int tries = 40;
    static constexpr double poll = 0.05;
    static constexpr double settle = 0.5;

    Desktops(Scheduler& scheduler, Outside outside);
    ~Desktops();
    /// Starts one request; one arriving while another runs is dropped.
    void run(Action action);
    bool busy() const { return busy_; }

    std::optional<Element> findSpacesBar(const Element& dock) const;
    std::vector<Element> desktopButtons(const Element& bar) const;

    struct Spaces {
        std::vector<std::int64_t> ids;
        std::optional<std::int64_t> current;
        std::map<std::int64_t, std::int64_t> types;
    };
    /// The Spaces of the display under the pointer.
    Spaces currentSpace() const;
    /// The current desktop's place in the Spaces bar, when it is a desktop.
    std::optional<std::size_t> currentIndex() const;

private:
    using Done = std::function<void(bool)>;
    void searchBar(Element dock, Action action);
    void add(Element bar, Done done);
    void remove(Element bar, Done done);
    /// Checks `ready` at once and after each 0.05 s, up to 40 times; `then`
    /// hears whether it came.
    void pollUntil(std::function<bool()> ready, std::function<void(bool)> then, int attempt = 1);
    void later(double seconds, std::function<void()> block);
    void finish(bool ok);
    std::optional<Element> childWith(const Element& parent, const std::string& id) const;

    Scheduler& scheduler_;
    Outside outside_;
    bool busy_ = false;
    std::shared_ptr<Desktops*> self_;
};

} // namespace dovrane::taskbar
