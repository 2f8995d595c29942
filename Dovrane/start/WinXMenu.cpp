/*
 * Turns the tables of `PowerUserMenu` into menu items and carries out the pick. `toggle` notes
 * which app has the focus before the menu pops up, and that app is handed along through `finish`,
 * `popUpPower`, `finishPower` and `perform`, so a dismissal can return the focus to it and a power
 * command can be told of it.
 */
#include "start/WinXMenu.h"

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Url.h"

namespace dovrane::start {

namespace {

WinXItem itemOf(const WinXEntry& entry, bool withLetter) {
    WinXItem item;
    item.title = entry.title;
    if (withLetter)
        item.letter = entry.letter;
    item.target = entry.target;
    return item;
}

} // namespace

std::vector<WinXItem> winXMenuItems() {
    std::vector<WinXItem> items;
    bool first = true;
    for (const std::vector<WinXEntry>& group : PowerUserMenu::winXMenu()) {
        // `first` is true for one round only, so separators stand between groups: three groups get
        // two.
        if (!std::exchange(first, false))
            items.push_back({WinXItem::Kind::separator, {}, {}, {}, {}});
        for (const WinXEntry& entry : group) {
            if (!std::holds_alternative<winxtarget::PowerSubmenu>(entry.target)) {
                items.push_back(itemOf(entry, true));
                continue;
            }
            // One entry becomes two items: the hidden one holds the letter, the visible one the
            // submenu. Neither has a target itself.
            items.push_back({WinXItem::Kind::powerKey, entry.title, entry.letter, {}, {}});
            WinXItem submenu{WinXItem::Kind::powerSubmenu, entry.title, {}, {}, {}};
            for (const WinXEntry& power : PowerUserMenu::winXPower())
                submenu.submenu.push_back(itemOf(power, false));
            items.push_back(std::move(submenu));
        }
    }
    return items;
}

std::vector<WinXItem> winXPowerItems() {
    std::vector<WinXItem> items;
    for (const WinXEntry& power : PowerUserMenu::winXPower())
        items.push_back(itemOf(power, true));
    return items;
}

std::vector<KeyPost> spotlightShortcut() {
    constexpr std::uint16_t space = 49;
    constexpr std::uint64_t command = 0x100000;
    return {{space, true, command, EventTag::dovrane}, {space, false, command, EventTag::dovrane}};
}

void WinXMenu::toggle() {
    // Cancelling counts as a dismissal, so the open menu's own `finish` gives the focus back and
    // nothing more is needed here.
    if (outside_.tracking()) {
        outside_.cancel();
        return;
    }
    outside_.closeStartMenu();
    const std::optional<std::int32_t> frontmost = outside_.frontmost();
    // The callback runs in a later turn and holds `this`, so this object must outlive the menu it
    // pops up.
    outside_.popUp(winXMenuItems(),
                   [this, frontmost](const WinXPick& pick) { finish(pick, frontmost); });
}

void WinXMenu::finish(const WinXPick& pick, std::optional<std::int32_t> frontmost) {
    // A target wins over a request for the power menu; the focus goes back only when neither was
    // chosen.
    if (pick.target)
        perform(*pick.target, frontmost);
    else if (pick.powerRequested)
        popUpPower(frontmost);
    else if (frontmost)
        outside_.refocus(*frontmost);
}

// Needs no check of `powerRequested`, since `winXPowerItems` makes no `powerKey` item.
void WinXMenu::finishPower(const WinXPick& pick, std::optional<std::int32_t> frontmost) {
    if (pick.target)
        perform(*pick.target, frontmost);
    else if (frontmost)
        outside_.refocus(*frontmost);
}

void WinXMenu::popUpPower(std::optional<std::int32_t> frontmost) {
    outside_.popUp(winXPowerItems(),
                   [this, frontmost](const WinXPick& pick) { finishPower(pick, frontmost); });
}

void WinXMenu::perform(const WinXTarget& target, std::optional<std::int32_t> frontmost) {
    // The last branch opens the power menu for whatever target has no branch above, so a new kind
    // of target needs its own.
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, winxtarget::App>)
                outside_.openApp(t.bundleID);
            else if constexpr (std::is_same_v<T, winxtarget::Url>) {
                if (Url::parse(t.text))
                    outside_.open(t.text);
            } else if constexpr (std::is_same_v<T, winxtarget::Power>)
                outside_.power(t.action, frontmost);
            else if constexpr (std::is_same_v<T, winxtarget::RunBox>)
                outside_.runBox();
            else if constexpr (std::is_same_v<T, winxtarget::Search>)
                outside_.search();
            else if constexpr (std::is_same_v<T, winxtarget::Desktop>)
                outside_.showDesktop();
            else
                popUpPower(frontmost);
        },
        target);
}

} // namespace dovrane::start
