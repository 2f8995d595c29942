/*
 * Runs the Alt+Tab session from the key notices to the focused window. `handle` opens, steps or
 * ends it; opening fills `state_`, asks for the first thumbnails and arms a one-shot timer, whose
 * first firing shows the panel and whose later ones check that Option is still down. `hide` is
 * where a session ends, whatever ended it, and it raises `session_` so that late pictures are
 * recognised as stale. Between sessions the window listener draws icons ahead. Deferred callbacks
 * hold `life_` weakly, because they can run after the module is destroyed.
 */
#include "switcher/SwitcherModule.h"

#include "DovraneKit/Scheduling.h"

#include <QCoreApplication>
#include <algorithm>
#include <unordered_map>

namespace dovrane::switcher {

SwitcherModule::SwitcherModule(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {
    outside_.addWindowListener(
        [this, alive = std::weak_ptr<int>(life_)](const std::vector<WindowInfo>& windows) {
            if (alive.lock())
                windowsChanged(windows);
        });
}

SwitcherModule::~SwitcherModule() {
    if (timer_)
        timer_->invalidate();
}

switcher::SwitcherPanelHandle& SwitcherModule::panel() {
    if (!panel_) {
        panel_ = outside_.makePanel();
        std::weak_ptr<int> alive = life_;
        panel_->onHover = [this, alive](int index) {
            if (alive.lock())
                select(index);
        };
        panel_->onClick = [this, alive](int index) {
            if (alive.lock())
                pick(index);
        };
    }
    return *panel_;
}

// ---------------------------------------------------------------- lifecycle

void SwitcherModule::start() {
    if (running_)
        return;
    running_ = true;
    outside_.useWindows(true);
    scheduler_.mainQueue().async([this, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            panel().warm();
    });
    token_ = outside_.observe(
        [this, alive = std::weak_ptr<int>(life_)](const KeysBridge::Switcher& message) {
            if (alive.lock())
                handle(message.event, message.backwards);
        });
}

// `running_` falls first, so a window list arriving during the teardown warms nothing. The notices
// are cancelled before `hide`, so none can reopen a session behind it. Forgetting `iconsWarmed_`
// makes the next start warm each app again.
void SwitcherModule::stop() {
    if (!running_)
        return;
    running_ = false;
    iconsToWarm_.clear();
    iconsWarmed_.clear();
    token_.cancel();
    hide();
    outside_.useWindows(false);
}

// ---------------------------------------------------------------- events

void SwitcherModule::handle(KeyRouter::SwitcherEvent event, bool backwards) {
    using E = KeyRouter::SwitcherEvent;
    switch (event) {
    case E::show:
        show(backwards);
        return;
    case E::commit:
        commit();
        return;
    case E::cancel:
        hide();
        return;
    case E::next:
    case E::previous:
        // A step without a session becomes its opening, with `previous` opening backwards. It
        // returns without stepping as well, since the opened state already has its selection.
        if (!state_) {
            if (outside_.optionHeld())
                show(event == E::previous);
            return;
        }
        if (event == E::next)
            state_->next();
        else
            state_->previous();
        // Before the panel is up only the selection moves; the first showing passes
        // `state_->selected`, so early steps are not lost.
        if (shown_)
            refreshMarks();
        return;
    }
}

void SwitcherModule::commit() {
    // The target is read first because `hide` resets `state_`. On a release after 0.05 s, `hide`
    // also stops the 0.12 s timer, and the window is focused with no panel drawn.
    const std::optional<std::uint32_t> target = state_ ? state_->target() : std::nullopt;
    hide();
    // A window that went in the meantime is still asked for; the store
    // answers it with nothing.
    if (target)
        outside_.focus(*target);
}

void SwitcherModule::show(bool backwards) {
    hide();
    outside_.dismissPreviews();
    state_ = SwitcherState::open(outside_.windows(), outside_.focusOrder(), backwards);
    if (!state_)
        return;
    const auto& items = state_->items;
    // Asked for before the panel is due, to use the delay. With 20 windows the first 8 are queued,
    // 4 go out at once and 4 wait; with 3 windows all 3 go out.
    requestThumbnails({items.begin(), items.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(items.size(), firstAsked))});
    arm(showDelay);
}

void SwitcherModule::hide() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    state_.reset();
    toAsk_.clear();
    asking_ = 0;
    // Raised on every call, even with no session open. Callbacks of the old number return before
    // their decrement, so zeroing `asking_` with three requests in flight cannot later take it to
    // -3.
    ++session_;
    // The check also keeps `panel()` from making a panel merely to order it out.
    if (shown_) {
        shown_ = false;
        panel().orderOut();
    }
}

void SwitcherModule::select(int index) {
    // A hover or click may come after the session closed, or carry an index from before the list
    // shrank.
    if (!state_ || index < 0 || index >= static_cast<int>(state_->items.size()))
        return;
    state_->selected = index;
    refreshMarks();
}

void SwitcherModule::pick(int index) {
    select(index);
    commit();
}

void SwitcherModule::refreshMarks() {
    if (state_)
        panel().select(state_->selected);
}

void SwitcherModule::windowsChanged(const std::vector<WindowInfo>& windows) {
    // Icons are warmed between sessions only; while one is open the new list serves to prune it.
    if (running_ && !state_)
        warmIconsOf(windows);
    if (!state_)
        return;
    std::unordered_map<std::uint32_t, bool> present;
    for (const WindowInfo& w : windows)
        present.emplace(w.id, true);
    // A copy, because `remove` changes `state_->items` during the loop. Windows opened since the
    // session began are not added.
    const std::vector<std::uint32_t> items = state_->items;
    for (std::uint32_t id : items)
        if (!present.contains(id))
            state_->remove(id);
    if (state_->items.empty()) {
        hide();
        return;
    }
    // Uses the frame kept from the first showing, so the panel stays on its display even if the
    // pointer has moved to another.
    if (shown_)
        panel().show(tileModels(state_->items, windows), state_->selected, screen_);
}

// ---------------------------------------------------------------- timer

void SwitcherModule::arm(double interval) {
    if (timer_)
        timer_->invalidate();
    // One-shot: `timerFired` arms the next one itself. If Option stays down the panel comes up at
    // about 0.12 s, and the key is looked at again near 0.22 s, 0.32 s and so on.
    timer_ = scheduler_.scheduleTimer(interval, false,
                                      [this, alive = std::weak_ptr<int>(life_)](Timer&) {
                                          if (alive.lock())
                                              timerFired();
                                      });
}

void SwitcherModule::timerFired() {
    timer_.reset();
    if (!state_)
        return;
    if (!outside_.optionHeld()) {
        // Option came up without the helper's "commit" reaching us.
        commit();
        return;
    }
    // True on the session's first firing only; later firings just poll. The full list is asked
    // for, the first eight included, since pictures that came earlier reached the panel before
    // these tiles were laid out.
    if (!shown_) {
        shown_ = true;
        screen_ = outside_.screen();
        panel().show(tileModels(state_->items, outside_.windows()), state_->selected, screen_);
        requestThumbnails(state_->items);
    }
    arm(pollInterval);
}

// ---------------------------------------------------------------- thumbnails

void SwitcherModule::requestThumbnails(std::vector<std::uint32_t> ids) {
    // Replaces what was waiting but leaves requests in flight counted. Ten ids with one in flight
    // send three now and keep seven, and each answer then lets one more go.
    toAsk_ = std::move(ids);
    while (asking_ < maxAsking && !toAsk_.empty())
        askNext();
}

void SwitcherModule::askNext() {
    if (toAsk_.empty())
        return;
    const std::uint32_t id = toAsk_.front();
    toAsk_.erase(toAsk_.begin());
    ++asking_;
    ask(id);
}

void SwitcherModule::ask(std::uint32_t id) {
    // Its own task: a picture the cache already holds still arrives after
    // this turn, never in the middle of the caller's loop.
    const int session = session_;
    scheduler_.mainQueue().async([this, alive = std::weak_ptr<int>(life_), id, session] {
        if (!alive.lock() || session != session_)
            return;
        outside_.thumbnail(id, [this, alive, id, session](std::optional<Image> image) {
            // A closed session's pictures are dropped; its hide already
            // reset the count.
            if (!alive.lock() || session != session_)
                return;
            // The slot is given back for a missing picture too, otherwise four failures would stop
            // the queue. The tile is then simply left as it is.
            --asking_;
            if (image && !image->isNull())
                panel().setThumbnail(*image, id);
            askNext();
        });
    });
}

// ---------------------------------------------------------------- tiles

void SwitcherModule::warmIconsOf(const std::vector<WindowInfo>& windows) {
    // A first Alt+Tab asked the Mac for every app's icon and drew each
    // one while the user waited: done ahead instead, an app at a time.
    const bool idle = iconsToWarm_.empty();
    // `insert` reports true only for a pid not seen since the start, so an app with several
    // windows is queued once.
    for (const WindowInfo& w : windows)
        if (iconsWarmed_.insert(w.pid).second)
            iconsToWarm_.push_back(w.pid);
    // A queue that already had entries has its next turn posted; posting again would warm two apps
    // in a turn.
    if (idle && !iconsToWarm_.empty())
        warmNextIconLater();
}

void SwitcherModule::warmNextIconLater() {
    scheduler_.mainQueue().async([this, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            warmNextIcon();
    });
}

void SwitcherModule::warmNextIcon() {
    // A stop empties the queue.
    if (iconsToWarm_.empty())
        return;
    const std::int32_t pid = iconsToWarm_.front();
    iconsToWarm_.pop_front();
    const std::vector<WindowInfo> windows = outside_.windows();
    const auto window =
        std::find_if(windows.begin(), windows.end(), [pid](const auto& w) { return w.pid == pid; });
    // The list is read afresh, as the app's windows may have closed while it waited. An app whose
    // turn falls within a session is passed over and not queued again.
    if (window != windows.end() && !state_)
        panel().warmIcons(tileModels({window->id}, windows));
    if (!iconsToWarm_.empty())
        warmNextIconLater();
}

std::vector<switcher::SwitcherTile>
SwitcherModule::tileModels(const std::vector<std::uint32_t>& items,
                           const std::vector<WindowInfo>& windows) const {
    // The pointers refer into `windows`, so the map must not outlive this call.
    std::unordered_map<std::uint32_t, const WindowInfo*> byID;
    for (const WindowInfo& w : windows)
        byID.emplace(w.id, &w);
    // One question per app, however many of its windows are listed.
    std::unordered_map<std::int32_t, std::optional<RunningApp>> apps;
    std::vector<switcher::SwitcherTile> tiles;
    tiles.reserve(items.size());
    // Each id yields a tile, in order, even if its window is not listed. Hover, click and
    // selection work by index, so skipping one would shift the rest against `state_->items`.
    for (std::uint32_t id : items) {
        switcher::SwitcherTile tile{id, "", std::nullopt, std::nullopt};
        const auto found = byID.find(id);
        if (found != byID.end()) {
            const WindowInfo& w = *found->second;
            auto app = apps.find(w.pid);
            // An app that is not running is stored as none, so it is not asked about twice. Five
            // windows of two apps make two questions.
            if (app == apps.end())
                app = apps.emplace(w.pid, outside_.runningApp(w.pid)).first;
            if (w.isMinimised)
                tile.status =
                    QCoreApplication::translate("SwitcherModule", "Minimised").toStdString();
            else if (app->second && app->second->hidden)
                tile.status = QCoreApplication::translate("SwitcherModule", "Hidden").toStdString();
            tile.title = w.title.empty() ? outside_.appDisplayName(w.bundleID, w.pid) : w.title;
            if (app->second)
                tile.icon = app->second->icon;
        }
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

} // namespace dovrane::switcher
