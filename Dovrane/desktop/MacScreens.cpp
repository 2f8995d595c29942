/*
 * Builds a `Screens` snapshot from the display list and keeps it: a change of the screen
 * parameters rereads the displays, while `current()` only swaps in bars that differ.
 */
#include "desktop/MacScreens.h"

#include "mac/AppKit.h"
#include "mac/WindowServer.h"

namespace dovrane::desktop {

Screens readScreens(ScreenBars bars) {
    std::vector<DisplayFacts> facts;
    for (const mac::DisplayInfo& d : mac::CGGetActiveDisplayList(16))
        facts.push_back({d.id, d.bounds, d.main, d.menuBarHeight, d.dockHeight, d.safeTop});
    return Screens(std::move(facts), std::move(bars));
}

MacScreens::MacScreens()
    : screens_(readScreens()) {
    observer_ = mac::addScreenParametersObserver([this] { refresh(); });
}

MacScreens::~MacScreens() {
    mac::removeScreenParametersObserver(observer_);
}

const Screens& MacScreens::current() const {
    if (bars_) {
        ScreenBars bars = bars_();
        if (bars != screens_.bars())
            screens_ = screens_.withBars(std::move(bars));
    }
    return screens_;
}

void MacScreens::barsFrom(std::function<ScreenBars()> bars) {
    bars_ = std::move(bars);
}

mac::Subscription MacScreens::subscribe(std::function<void()> changed) {
    // Tokens only grow, so the map's order is the order of subscribing.
    const std::uint64_t token = next_++;
    subscribers_[token] = std::move(changed);
    // The closure holds `this`, so it must not run once this object is gone.
    return mac::Subscription([this, token] { subscribers_.erase(token); });
}

void MacScreens::refresh() {
    // Carries the last bars over, since only `current()` asks for new ones.
    screens_ = readScreens(screens_.bars());
    // A subscriber may subscribe or leave while hearing: walk a copy.
    const auto subscribers = subscribers_;
    // One erased by an earlier subscriber is skipped; one added meanwhile first hears the next
    // change.
    for (const auto& [token, changed] : subscribers)
        if (subscribers_.contains(token))
            changed();
}

} // namespace dovrane::desktop
