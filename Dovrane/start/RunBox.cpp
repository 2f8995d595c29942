/*
 * Turns the text of an entry field into an opened app, an opened URL or a started command, and
 * fills the list of history entries and completions beside it. `submit` passes the text to
 * `resolveRun`, and the kind of target that comes back picks the call into `outside_`. Slow work
 * runs on the global queue and comes back to the main queue, where `self_` tells whether the box
 * still exists and `asked_` whether a list is still wanted. Code that puts text in the field also
 * settles `edited_`, which decides what Down lists.
 */
#include "start/RunBox.h"

#include "DovraneKit/Product.h"

#include <cassert>

namespace dovrane::start {

// An empty rectangle just inside the frame's minimum corner: a frame starting at (0, 70) gives (8,
// 72).
StartAnchor fallbackAnchor(const Rect& visibleFrame) {
    return {Rect{visibleFrame.minX() + 8, visibleFrame.minY() + 2, 0, 0}, false};
}

RunBox::RunBox(Scheduler& scheduler, Outside outside, PanelMaker makePanel)
    : scheduler_(scheduler)
    , outside_(std::move(outside))
    , makePanel_(std::move(makePanel))
    , self_(std::make_shared<RunBox*>(this)) {}

// Pending closures hold their own reference to the cell, so it outlives the box. It is a plain
// pointer without a lock, so it must be read and cleared on the main thread only.
RunBox::~RunBox() {
    *self_ = nullptr;
}

RunBoxPanel& RunBox::panel() {
    if (!panel_) {
        panel_ = makePanel_(*this);
        assert(panel_ && "The program installed no maker of the Run box");
    }
    return *panel_;
}

std::string RunBox::cannotFind(const std::string& name) {
    return Product::name() + " can’t find ‘" + name + "’. Check the name and try again.";
}

// --- Opening and closing ---------------------------------------------------

void RunBox::openAt(const StartAnchor& anchor) {
    onBar_ = anchor.onBar;
    panel().open(anchor);
}

void RunBox::toggle() {
    if (isOpen()) {
        close();
        return;
    }
    openAt(outside_.anchor());
}

void RunBox::open() {
    openAt(outside_.anchor());
}

void RunBox::close() {
    // Tests `panel_` rather than calling `panel()`, which would build a panel merely to close it.
    if (panel_)
        panel_->close();
}

void RunBox::willOpen() {
    const std::vector<std::string> entries = history();
    panel().setText(entries.empty() ? std::string() : entries.front(), true);
    // Cleared after the text is set, so the recalled entry counts as untouched even if setting it
    // reports a change.
    edited_ = false;
    panel_->setError({});
    hideCompletions();
    {
        // Folders may have changed since the last opening. A completion job from then may still be
        // using the cache, hence the lock.
        const std::lock_guard lock(listings_->lock);
        listings_->cache.clear();
    }
    prefetchWorld();
}

void RunBox::didClose() {
    hideCompletions();
    // The exchange empties `restoreFocus_`, so one Browse gives the focus back at most once.
    if (const std::optional<std::int32_t> app = std::exchange(restoreFocus_, std::nullopt))
        outside_.makeFrontmost(*app);
}

// --- Carrying out the text -------------------------------------------------

std::vector<std::string> RunBox::history() const {
    std::vector<std::string> entries;
    const std::optional<PlistValue> stored = outside_.readHistory();
    const PlistValue::Array* array = stored ? stored->asArray() : nullptr;
    if (!array)
        return entries;
    for (const PlistValue& item : *array) {
        const std::string* text = item.asString();
        // One entry of another type discards the whole list: "a", 5, "b" reads as empty, and the
        // next `remember` then builds on an empty history.
        if (!text)
            return {};
        entries.push_back(*text);
    }
    return entries;
}

void RunBox::remember(const std::string& text) {
    outside_.storeHistory(remembering(text, history()));
}

void RunBox::error(const std::string& message) {
    panel().setError(message);
}

// Until the first prefetch has arrived, the description is built here on the calling thread, from
// no apps, and is not kept.
RunWorld RunBox::world() {
    if (cachedWorld_)
        return *cachedWorld_;
    return outside_.makeWorld({});
}

void RunBox::prefetchWorld() {
    std::vector<InstalledApp> entries = outside_.startMenuApps();
    auto self = self_;
    // The job gets copies of what it needs and touches the box only back on the main queue. Until
    // then an earlier opening's description stays in use.
    scheduler_.globalQueue(QoS::userInitiated)
        .async([scheduler = &scheduler_, self, entries = std::move(entries),
                make = outside_.makeWorld] {
            auto made = std::make_shared<RunWorld>(make(entries));
            scheduler->mainQueue().async([self, made] {
                if (RunBox* box = *self)
                    box->cachedWorld_ = *made;
            });
        });
}

void RunBox::submit() {
    const std::string text = panel().text();
    hideCompletions();
    const RunTarget target = resolveRun(text, world());
    if (const auto* app = std::get_if<runtarget::App>(&target)) {
        outside_.openApp(app->url);
        remember(text);
        // Must come before `close`: otherwise `didClose` would bring the app noted by `browse` in
        // front of what was just opened.
        restoreFocus_.reset();
        close();
    } else if (const auto* open = std::get_if<runtarget::Open>(&target)) {
        outside_.open(open->url);
        remember(text);
        restoreFocus_.reset();
        close();
    } else if (const auto* command = std::get_if<runtarget::Command>(&target)) {
        // `restoreFocus_` is kept here, unlike above, so closing can hand the focus back before
        // the frontmost app is read.
        close();
        // The app that has the focus once the box is gone: a failure
        // reopens the box only while it still has.
        const std::optional<std::int32_t> pid = outside_.frontmost();
        auto self = self_;
        outside_.run(command->executable, command->arguments,
                     [self, text, pid](const std::optional<std::string>& failure) {
                         if (RunBox* box = *self)
                             box->commandFinished(failure, text, pid);
                     });
    } else if (const auto* missing = std::get_if<runtarget::NotFound>(&target)) {
        // The box stays open with the text as typed, and nothing is remembered.
        error(cannotFind(missing->text));
    }
}

void RunBox::commandFinished(const std::optional<std::string>& failure, const std::string& text,
                             std::optional<std::int32_t> pid) {
    if (!failure) {
        remember(text);
        return;
    }
    // With process 410 in front at the start and 522 now, the user has moved on and gets the toast
    // instead.
    if (outside_.moduleRunning() && outside_.frontmost() == pid) {
        reopen(text, *failure);
        return;
    }
    outside_.toast("Couldn’t run ‘" + text + "’", *failure);
}

void RunBox::reopen(const std::string& text, const std::string& message) {
    // Opening comes first because `willOpen` fills in the newest history entry and clears the
    // error, which would wipe out what is set below.
    if (!isOpen())
        openAt(outside_.anchor());
    panel_->setText(text, false);
    edited_ = true;
    panel_->setError(message);
}

void RunBox::browse() {
    hideCompletions();
    // Read before `choosePath`, which activates this app. When this app is already in front, as on
    // a second Browse, the app noted earlier is kept.
    if (const std::optional<std::int32_t> front = outside_.frontmost();
        front && *front != outside_.ownPid())
        restoreFocus_ = front;
    browsing_ = true;
    panel().setBrowsing(true);
    const std::optional<std::string> chosen = outside_.choosePath();
    browsing_ = false;
    panel_->setBrowsing(false);
    // Cancelling leaves the text and `edited_` alone; the noted app still gets the focus when the
    // box closes.
    if (!chosen)
        return;
    panel_->setText(browsedEntry(*chosen, outside_.home()), false);
    edited_ = true;
    panel_->setError({});
}

// --- Typing and keys -------------------------------------------------------

void RunBox::textChanged() {
    edited_ = true;
    panel().setError({});
    // Typing refreshes a visible list but never opens one.
    if (panel_->listVisible())
        showCompletions(false);
}

bool RunBox::keyCommand(RunKey key) {
    const bool listShown = panel().listVisible();
    switch (key) {
    case RunKey::enter:
        submit();
        return true;
    case RunKey::escape:
        // Escape works in two steps: the first press hides the list, the next closes the box.
        if (listShown)
            hideCompletions();
        else
            close();
        return true;
    case RunKey::down:
        if (listShown)
            moveSelection(1);
        else
            // The untouched recalled entry lists the history; typed text its
            // completions.
            showCompletions(!edited_);
        return true;
    case RunKey::up:
        if (!listShown)
            return false;
        moveSelection(-1);
        return true;
    }
    return false;
}

// --- The completion list ---------------------------------------------------

void RunBox::toggleHistory() {
    if (panel().listVisible())
        hideCompletions();
    else
        showCompletions(true);
}

void RunBox::showCompletions(bool historyOnly) {
    const std::string typed = historyOnly ? std::string() : panel().text();
    std::vector<std::string> entries = history();
    // If "a" asks as 5 and "ap" as 6, the answer to 5 finds `asked_` at 6 and is dropped,
    // whichever finishes first.
    const std::int64_t token = ++asked_;
    auto self = self_;
    const std::string home = outside_.home();
    scheduler_.globalQueue(QoS::userInitiated)
        .async([scheduler = &scheduler_, self, typed, entries = std::move(entries), home, token,
                listings = listings_, list = outside_.listFolder] {
            const RunListing listing = [listings, list](const std::string& folder) {
                {
                    // Held only for the lookup, so a slow folder read does not block `willOpen` on
                    // the main thread.
                    const std::lock_guard lock(listings->lock);
                    if (const auto it = listings->cache.find(folder); it != listings->cache.end())
                        return it->second;
                }
                // Read outside the lock: two requests may read one folder at
                // once, and the later store wins.
                std::vector<std::string> names = list(folder);
                const std::lock_guard lock(listings->lock);
                listings->cache[folder] = names;
                return names;
            };
            auto results = std::make_shared<std::vector<std::string>>(
                runCompletions(typed, entries, home, listing));
            scheduler->mainQueue().async([self, token, results] {
                RunBox* box = *self;
                if (!box || token != box->asked_ || !box->isOpen())
                    return;
                box->presentCompletions(*results);
            });
        });
}

void RunBox::presentCompletions(const std::vector<std::string>& results) {
    if (results.empty()) {
        hideCompletions();
        return;
    }
    items_ = results;
    selected_.reset();
    // The box sits at the bottom of the screen but under a top bar: the
    // list opens upward over it there.
    const bool above = !(onBar_ && outside_.barIsAtTop());
    panel().showList(items_, above);
}

void RunBox::hideCompletions() {
    // Counts up even when no list shows, since a request may still be on its way and would bring
    // the list back.
    ++asked_;
    items_.clear();
    selected_.reset();
    if (panel_)
        panel_->hideList();
}

void RunBox::moveSelection(int delta) {
    if (items_.empty())
        return;
    // Signed, so that a step up from row 0 gives -1 and not a huge index. With three rows and no
    // selection, Down picks 0 and Up picks 2; Down from 2 gives 3 and changes nothing.
    long long target = 0;
    if (!selected_)
        target = delta >= 1 ? 0 : (long long)items_.size() - 1;
    else
        target = (long long)*selected_ + delta;
    if (target < 0 || target >= (long long)items_.size())
        return;
    // A result still on its way was asked for the text before this move: it
    // must not replace the rows under the entry now in the field.
    ++asked_;
    selected_ = std::size_t(target);
    panel().selectRow(*selected_);
    panel_->setText(items_[*selected_], false);
    edited_ = true;
}

void RunBox::pick(const std::string& entry) {
    panel().setText(entry, false);
    edited_ = true;
    // Comes last because it clears `items_`, and `entry` may refer to a string in there.
    hideCompletions();
}

} // namespace dovrane::start
