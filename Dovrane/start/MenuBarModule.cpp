/*
 * Hides and shows menu-bar items by changing the length of one status item, the spacer. The click,
 * the hover timer, the control notices, the rehide check and the first hide all end in setShown,
 * which publishes the state, sizes the spacer and renews the rehide timer. Start has to put saved
 * positions back before it makes the items, and stop has to save them before it lets the items go.
 * Delayed work holds a weak pointer to life_ and does nothing once the module is gone.
 */
#include "start/MenuBarModule.h"

#include <algorithm>

namespace dovrane::start {

namespace {

constexpr std::string_view menuBarLogPrefix = "Dovrane: ";

std::vector<std::string> ownPositionKeys() {
    return {StatusItemName::positionKey(StatusItemName::chevron),
            StatusItemName::positionKey(StatusItemName::spacer)};
}

} // namespace

MenuBarModule::MenuBarModule(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

MenuBarModule::~MenuBarModule() {
    for (auto* timer : {&rehideTimer_, &hoverTimer_})
        if (*timer)
            (*timer)->invalidate();
}

std::shared_ptr<Timer> MenuBarModule::defaultModeTimer(double interval,
                                                       std::function<void()> fire) {
    return scheduler_.scheduleDefaultModeTimer(
        interval, false, [alive = std::weak_ptr<int>(life_), fire = std::move(fire)](Timer&) {
            if (alive.lock())
                fire();
        });
}

void MenuBarModule::start() {
    if (chevron_)
        return;
    if (restorePositions())
        outside_.writeDefaults();
    chevron_ = outside_.makeStatusItem(std::string(StatusItemName::chevron));
    chevron_->setAction([this] { toggle(); });
    chevron_->setAccessibilityLabel("Hidden menu-bar items");
    chevron_->setHoverHandlers([this] { mouseEntered(); }, [this] { mouseExited(); });
    spacer_ = outside_.makeStatusItem(std::string(StatusItemName::spacer));
    spacer_->setLength(0);
    // Starts shown and hides after 0.3 s. The notch scan queued here comes at 0.5 s, so unless
    // something shows the items again it finds them hidden and publishes an empty list.
    setShown(true);
    scheduler_.mainQueue().asyncAfter(firstHide, [alive = std::weak_ptr<int>(life_), this] {
        if (alive.lock())
            setShown(false);
    });
    token_ =
        outside_.observeControl([alive = std::weak_ptr<int>(life_), this](const PlistMap& info) {
            if (!alive.lock())
                return;
            const auto arg = info.find("arg");
            const std::string* text = arg == info.end() ? nullptr : arg->second.asString();
            if (text && *text == "show")
                setShown(true);
            else if (text && *text == "hide")
                setShown(false);
        });
}

void MenuBarModule::stop() {
    if (!chevron_ || !spacer_)
        return;
    // Read while both items still exist; the next start puts back those places that are missing
    // from the defaults by then.
    savePositions();
    spacer_->setLength(0);
    spacer_.reset();
    chevron_.reset();
    token_.cancel();
    for (auto* timer : {&rehideTimer_, &hoverTimer_})
        if (*timer)
            std::exchange(*timer, nullptr)->invalidate();
    // Set directly, because setShown returns early once the items are gone.
    shown_.set(false);
}

// False when nothing was saved or every saved key still has a value, which lets start skip the
// wait for the defaults to be written.
bool MenuBarModule::restorePositions() {
    const auto saved = outside_.defaultsObject(savedPositionsKey);
    const auto* map = saved ? saved->asDictionary() : nullptr;
    if (!map)
        return false;
    bool restored = false;
    // Only where macOS has no place of its own for the item now.
    for (const auto& [key, value] : *map)
        if (!outside_.defaultsObject(key)) {
            outside_.setDefault(key, value);
            restored = true;
        }
    return restored;
}

void MenuBarModule::savePositions() {
    PlistMap saved;
    for (const std::string& key : ownPositionKeys())
        if (auto value = outside_.defaultsObject(key))
            saved.emplace(key, std::move(*value));
    // Written even when empty, so the stored dictionary matches this stop and keeps nothing from
    // an earlier one.
    outside_.setDefault(savedPositionsKey, PlistValue(std::move(saved)));
}

void MenuBarModule::setShown(bool shown) {
    if (!chevron_ || !spacer_)
        return;
    shown_.set(shown);
    spacer_->setLength(shown ? 0 : hiddenLength);
    chevron_->setImage(shown ? "chevron.right" : "chevron.left",
                       shown ? "Hide menu-bar items" : "Show hidden menu-bar items");
    outside_.log(std::string(menuBarLogPrefix) + "menu-bar items " + (shown ? "shown" : "hidden"));
    // Dropped on every call, even when the state stays the same: showing again starts the full
    // interval anew, and hiding leaves no timer behind.
    if (rehideTimer_)
        std::exchange(rehideTimer_, nullptr)->invalidate();
    if (!shown)
        return;
    if (outside_.prefs().autoRehide)
        scheduleRehide();
    scheduler_.mainQueue().asyncAfter(notchScanDelay, [alive = std::weak_ptr<int>(life_), this] {
        if (alive.lock())
            scanNotch();
    });
}

// Reads the preference afresh for each round, so a change counts from the next one. An interval of
// 0.2 becomes 1.0, while 15 stays 15.
void MenuBarModule::scheduleRehide() {
    // Never under a second, whatever an import brought in.
    const double interval = std::max(outside_.prefs().rehideAfter, shortestRehide);
    rehideTimer_ = defaultModeTimer(interval, [this] { rehideCheck(); });
}

void MenuBarModule::rehideCheck() {
    if (!shown_.get())
        return;
    const Point pointer = outside_.mouseLocation();
    for (const Screen& screen : outside_.screens()) {
        const Rect& f = screen.frame;
        // The edges count as inside, so a pointer exactly at the top still belongs to the screen.
        // As y grows upwards, a frame top of 900 and a thickness of 24 make the menu bar
        // everything from 876 up.
        const bool inside = pointer.x >= f.minX() && pointer.x <= f.maxX() &&
                            pointer.y >= f.minY() && pointer.y <= f.maxY();
        if (!inside)
            continue;
        // Still in the menu bar: ask again later.
        if (pointer.y >= f.maxY() - outside_.statusBarThickness()) {
            scheduleRehide();
            return;
        }
        // The first screen holding the pointer decides. A pointer on no screen at all leads to
        // hiding as well.
        break;
    }
    setShown(false);
}

void MenuBarModule::mouseEntered() {
    const MenuBarPrefs prefs = outside_.prefs();
    if (!prefs.showOnHover || shown_.get())
        return;
    // A second entry without an exit between restarts the delay instead of leaving two timers
    // running.
    if (hoverTimer_)
        hoverTimer_->invalidate();
    hoverTimer_ = defaultModeTimer(prefs.hoverDelay, [this] { setShown(true); });
}

void MenuBarModule::mouseExited() {
    if (hoverTimer_)
        std::exchange(hoverTimer_, nullptr)->invalidate();
}

void MenuBarModule::scanNotch() {
    const std::vector<Screen> screens = outside_.screens();
    const Screen* screen = nullptr;
    const auto display = chevron_ ? chevron_->display() : std::nullopt;
    for (const Screen& s : screens)
        if (display ? s.id == *display : s.main)
            screen = &s;
    // The chevron's display may be absent from the list; the main screen then stands in for it.
    if (!screen && display)
        for (const Screen& s : screens)
            if (s.main)
                screen = &s;
    // Also drops the names of an earlier scan, as when the items were hidden again during the
    // delay.
    if (!shown_.get() || !screen || !screen->auxiliaryTopRightArea) {
        behindNotchNames_.set({});
        return;
    }
    // The area is relative to the frame, so the frame's origin is added: a frame at x 1440 with
    // the area at 850 gives 2290.
    const double safeMinX = screen->frame.minX() + screen->auxiliaryTopRightArea->minX();
    std::vector<RunningApp> apps = outside_.runningApps();
    // The other apps answer off the main thread; the names come back here.
    scheduler_.globalQueue(QoS::unspecified)
        .async([apps = std::move(apps), safeMinX, extrasOf = outside_.extrasOf,
                &main = scheduler_.mainQueue(), alive = std::weak_ptr<int>(life_), this] {
            std::vector<MenuBarItemFrame> frames;
            for (const RunningApp& app : apps)
                for (MenuBarItemFrame& frame : extrasOf(app))
                    frames.push_back(std::move(frame));
            std::vector<std::string> names = behindNotch(frames, safeMinX);
            // Only here, back on the main queue, is the module touched, and only after the life
            // check. The main queue itself is held by reference and has to outlive the scan.
            main.async([alive, this, names = std::move(names)]() mutable {
                if (!alive.lock())
                    return;
                if (!names.empty()) {
                    std::string joined;
                    for (const std::string& n : names)
                        joined += (joined.empty() ? "" : ", ") + n;
                    outside_.log(std::string(menuBarLogPrefix) + "behind the notch: " + joined);
                }
                // Set even when empty, so names from the previous showing do not linger.
                behindNotchNames_.set(std::move(names));
            });
        });
}

} // namespace dovrane::start
