#pragma once

// Task buttons, and the two decisions the bar view makes each time its
// buttons change: which buttons combine into one slot per app, and how many
// slots fit before the rest go behind the overflow button. The chain is
//
//   taskbarButtons (TaskbarButtons.h) -> barItems (per CombineMode) -> overflow
//
// with clickAction / groupClick deciding what a click on a slot asks for.
// All pure: the bar view measures, these functions only count.

#include "DovraneKit/RawEnum.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovrane {

/// When the buttons of one app share one slot; also the `combine` setting.
DOVRANE_RAW_ENUM(CombineMode, always, whenFull, never);

/// The title the settings page shows.
std::string_view title(CombineMode mode);

namespace taskbarbutton {
/// A window of the window list, by its window number.
struct Window {
    std::uint32_t id = 0;
    friend bool operator==(const Window&, const Window&) = default;
};
/// A pinned app with no window on this bar: a launcher.
struct Pinned {
    std::string bundleID;
    friend bool operator==(const Pinned&, const Pinned&) = default;
};
} // namespace taskbarbutton

struct TaskbarButton {
    using Window = taskbarbutton::Window;
    using Pinned = taskbarbutton::Pinned;
    using Kind = std::variant<Window, Pinned>;

    Kind kind;
    /// None for an app without a bundle identifier.
    std::optional<std::string> bundleID;
    /// The window title; a launcher's is its bundle identifier.
    std::string title;
    bool isActive = false;
    bool isMinimised = false;

    friend bool operator==(const TaskbarButton&, const TaskbarButton&) = default;
};

/// What a click on a single button asks the main app to do.
namespace clickaction {
struct Focus {
    std::uint32_t window = 0;
    friend bool operator==(const Focus&, const Focus&) = default;
};
struct Minimise {
    std::uint32_t window = 0;
    friend bool operator==(const Minimise&, const Minimise&) = default;
};
struct Restore {
    std::uint32_t window = 0;
    friend bool operator==(const Restore&, const Restore&) = default;
};
/// Launch or activate the app.
struct Launch {
    std::string bundleID;
    friend bool operator==(const Launch&, const Launch&) = default;
};
} // namespace clickaction

using ClickAction = std::variant<clickaction::Focus, clickaction::Minimise, clickaction::Restore,
                                 clickaction::Launch>;

namespace baritem {
struct Single {
    TaskbarButton button;
    friend bool operator==(const Single&, const Single&) = default;
};
/// The window buttons of one app, in bar order.
struct Group {
    std::string bundleID;
    std::vector<TaskbarButton> buttons;
    friend bool operator==(const Group&, const Group&) = default;
};
} // namespace baritem

/// One slot of the bar. Its flags follow from its kind: a single copies its
/// button's; a group is active when any member is and minimised when every
/// member is (so an empty group is minimised and not active).
struct BarItem {
    using Single = baritem::Single;
    using Group = baritem::Group;
    using Kind = std::variant<Single, Group>;

    explicit BarItem(Kind kind);

    Kind kind;
    bool isActive = false;
    bool isMinimised = false;

    friend bool operator==(const BarItem&, const BarItem&) = default;
};

/// What a click on a slot does.
namespace groupclick {
struct Action {
    ClickAction action;
    friend bool operator==(const Action&, const Action&) = default;
};
/// Open the list of the group's windows.
struct ShowList {
    friend bool operator==(const ShowList&, const ShowList&) = default;
};
} // namespace groupclick

using GroupClick = std::variant<groupclick::Action, groupclick::ShowList>;

/// Whether a given number of buttons fits on the bar at the current widths.
/// Used only during the call it is passed to.
using FitsPredicate = std::function<bool(std::size_t count)>;

ClickAction clickAction(const TaskbarButton& button);

struct BarItems {
    std::vector<BarItem> items;
    /// The bar combined; pass it back as `wasCombined` next time.
    bool combined = false;
    friend bool operator==(const BarItems&, const BarItems&) = default;
};

/// The slots of one bar. With `whenFull`, a bar that was combined splits up
/// again only once two more buttons than it has would fit, so a nearly full
/// bar does not flip on every change. The buttons move into the slots.
BarItems barItems(std::vector<TaskbarButton> buttons, CombineMode mode, const FitsPredicate& fits,
                  bool wasCombined);

struct Overflow {
    std::size_t shown = 0;
    std::size_t hidden = 0;
    friend bool operator==(const Overflow&, const Overflow&) = default;
};

/// How many of `buttons` slots show; the rest go behind the overflow button.
Overflow overflow(std::size_t buttons, const FitsPredicate& fits);

GroupClick groupClick(const BarItem& item);

} // namespace dovrane
