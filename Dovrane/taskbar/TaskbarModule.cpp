/*
 * Runs the bars between start and stop: it keeps a working copy of the settings in `prefs_`, has
 * the panels made for the screens, and refreshes them when windows, screens or settings change.
 * The constructor wires the parts once; start then turns on the window list, the subscriptions and
 * the Dock work, and stop undoes this so that the module can start again. Settings changes go
 * through prefsChanged, which chooses between remaking, rebuilding and refreshing the bars. The
 * Start menu reports back through startOpenChanged, which updates the Start buttons.
 */
#include "taskbar/TaskbarModule.h"

#include "DovraneKit/Scheduling.h"
#include "DovraneKit/TaskbarButtons.h"

namespace dovrane::taskbar {

// Members are built in the header's declaration order, whatever the order here: `clicks_` takes
// `groupList_`, `faces_` and `pins_`, so moving it above them there would hand it parts not yet
// built.
TaskbarModule::TaskbarModule(Outside outside)
    : outside_(std::move(outside))
    , prefs_(outside_.prefs())
    , panels_(prefs_, {.screens = outside_.screens,
                       .pointer = outside_.pointer,
                       .windows = outside_.windows,
                       .makePanel =
                           [this](const taskbar::BarScreen& screen, std::uint32_t display,
                                  const TaskbarPrefs& prefs) {
                               return outside_.makePanel(screen, display, prefs, actions_);
                           }})
    , groupList_(panels_,
                 {.makeList = outside_.makeGroupList
                                  ? [this](std::function<void()> openChanged) {
                                        return outside_.makeGroupList(actions_,
                                                                      std::move(openChanged));
                                    }
                                  : std::function<std::unique_ptr<taskbar::GroupListHandle>(
                                        std::function<void()>)>(),
                  .dismissPreviews = outside_.dismissPreviews})
    , faces_({.windows = outside_.windows,
              .appLocation = outside_.appLocation,
              .iconForFile = outside_.iconForFile,
              .runningAppIcon = outside_.runningAppIcon,
              .appDisplayName = outside_.appDisplayName,
              .badge = outside_.badge,
              .background = outside_.background,
              .onMain = outside_.onMain})
    , pins_(prefs_, {.editTaskbar = outside_.editTaskbar,
                     .iconForFile = [this](const std::string& path) { return faces_.fileIcon(path); },
                     .appToOpen = outside_.appToOpen,
                     .open = outside_.open,
                     .reveal = outside_.reveal,
                     .makeFrontmost = outside_.makeFrontmost,
                     .log = outside_.log})
    , clicks_(prefs_, groupList_, faces_, pins_,
              {.focusWindow = outside_.focusWindow,
               .minimiseWindow = outside_.minimiseWindow,
               .closeWindow = outside_.closeWindow,
               .activateApp = outside_.activateApp,
               .openNewInstance = outside_.openNewInstance,
               .pressNewWindow = outside_.pressNewWindow,
               .isRunning = outside_.isRunning,
               .runningApp = outside_.runningApp,
               .terminate = outside_.terminate,
               .appLocation = outside_.appLocation,
               .closeStartMenu = [this] { closeStartMenu(); }})
    , dock_(prefs_, panels_,
            {.hideDock = outside_.hideDock,
             .restoreDock = outside_.restoreDock,
             .readBadges = outside_.readBadges,
             .onBadges = outside_.onBadges})
    , peek_(prefs_, {.makePeek = outside_.makePeek,
                     .after = outside_.after,
                     .dockShowDesktop = outside_.dockShowDesktop})
    , actions_{clicks_, *this, *this, faces_, clicks_, pins_} {
    // Waits for the constructor's body because the maker passes on `actions_`, the last of the
    // parts to be built.
    groupList_.make();
    faces_.onArrival([this](const ArrivedFaces& faces) {
        for (const auto& panel : panels_.all())
            panel->refreshFaces(faces);
    });
    makeStartMenu();
    // For the life of the process; `running_` gates it.
    outside_.addWindowListener([this] {
        if (running_)
            refresh();
    });
}

TaskbarModule::~TaskbarModule() {
    // The menu goes first: its closing tells the bars, which are still here.
    startMenu_.reset();
    // The peek ends before the bars close, as at stop.
    peek_.end();
    panels_.closeAll();
}

void TaskbarModule::start() {
    if (running_)
        return;
    // Set before the window list is turned on, so that a window notice arriving during start
    // already refreshes the bars.
    running_ = true;
    // Compared, not copied: a pinned list can be megabytes.
    if (const TaskbarPrefs& now = outside_.prefs(); now != prefs_)
        prefs_ = now;
    rebuildPanels();
    outside_.useWindows(true);
    screensSub_ = outside_.observeScreens([this] {
        if (running_)
            rebuildPanels();
    });
    prefsSub_ = outside_.subscribePrefs([this] { prefsChanged(); });
    dock_.start();
    // No earlier settings to compare with, so the Dock part gets none.
    applyPrefs(std::nullopt);
    noteUnnamedPins();
}

void TaskbarModule::stop() {
    if (!running_)
        return;
    // Cleared first, so that a window or screen notice arriving during the teardown cannot refresh
    // or rebuild bars that are about to close.
    running_ = false;
    peek_.end();
    dock_.stop();
    prefsSub_.cancel();
    screensSub_.cancel();
    // The menu and the list close while the panels still exist, since startOpenChanged walks the
    // panels to reset their Start buttons.
    closeStartMenu();
    groupList_.close();
    panels_.closeAll();
    outside_.useWindows(false);
}

void TaskbarModule::rebuildPanels() {
    panels_.rebuild();
    refresh();
    if (outside_.barsRebuilt)
        outside_.barsRebuilt();
}

// The bars come first, because the group list then follows what they show.
void TaskbarModule::refresh() {
    panels_.refresh();
    groupList_.followBars();
}

void TaskbarModule::prefsChanged() {
    if (!running_)
        return;
    // Any settings change lands here, so one that leaves the taskbar's record equal ends at the
    // comparison.
    const TaskbarPrefs& next = outside_.prefs();
    if (next == prefs_)
        return;
    // `prefs_` holds the new record before anything below runs; `old` is a full copy, kept to tell
    // which fields changed.
    const TaskbarPrefs old = std::exchange(prefs_, next);
    if (old.position != prefs_.position || old.displays != prefs_.displays) {
        closeStartMenu();
        groupList_.close();
    }
    applyPrefs(old);
    if (old.pinned != prefs_.pinned)
        noteUnnamedPins();
    // The heaviest case comes first and covers the others: a change of theme and height together
    // takes this branch alone. A height change by itself only rebuilds, and a changed pinned list
    // only hands over the settings and refreshes.
    if (old.theme != prefs_.theme) {
        // The menu and the list are drawn in the look they were made in.
        closeStartMenu();
        groupList_.close();
        makeStartMenu();
        groupList_.make();
        // Closing every panel first leaves none in the old theme for the rebuild to keep.
        panels_.closeAll();
        rebuildPanels();
    } else if (old.position != prefs_.position || old.displays != prefs_.displays ||
               old.height != prefs_.height || old.glass != prefs_.glass ||
               old.keepWindowsClear != prefs_.keepWindowsClear || old.autoHide != prefs_.autoHide) {
        rebuildPanels();
    } else {
        for (const auto& panel : panels_.all())
            if (panel->barPrefs() != prefs_)
                panel->setBarPrefs(prefs_);
        refresh();
    }
}

// The peek needs both settings, so switching off either one ends it.
void TaskbarModule::applyPrefs(const std::optional<TaskbarPrefs>& old) {
    dock_.follow(old);
    if (!prefs_.peek || !prefs_.showDesktopButton)
        peek_.end();
}

void TaskbarModule::noteUnnamedPins() {
    if (!outside_.log)
        return;
    for (const std::string& entry : prefs_.pinned) {
        if (couldNameAnApp(entry))
            continue;
        // The shortened text is the key, so two long entries that shorten to the same text give
        // one log line. The set survives stop and start, so a restart does not log them again.
        std::string shown = shortenedEntry(entry);
        if (unnamedLogged_.insert(shown).second)
            outside_.log("Dovrane: a pinned entry is too long to name an app; it is kept but "
                         "not shown: " +
                         shown);
    }
}

void TaskbarModule::startMenuKey() {
    if (running_ && prefs_.winKeyStart)
        if (Panel* panel = panelUnderMouse())
            toggleStart(panel->displayID());
}

// `index` counts from 1. Values below 1 are refused before the cast, since -1 as a size_t would
// become a huge number; the upper end is left to the panel.
void TaskbarModule::focusButtonKey(std::optional<long long> index) {
    if (!index || !running_ || *index < 1)
        return;
    Panel* panel = panelUnderMouse();
    if (!panel)
        return;
    panel->reveal(false);
    panel->clickVisibleButton(std::size_t(*index));
}

void TaskbarModule::showDesktopKey() {
    if (running_)
        toggleDesktop();
}

void TaskbarModule::makeStartMenu() {
    // unique_ptr clears its pointer before it deletes the menu, so a notice sent while the old
    // menu closes finds `startMenu_` null and marks every Start button as closed.
    startMenu_.reset();
    startDisplay_.reset();
    if (outside_.makeStartMenu)
        startMenu_ = outside_.makeStartMenu([this] { startOpenChanged(); });
}

// With the menu open from display 2, the panel of display 2 gets true and the others false; once
// it is closed, all get false. An empty `startDisplay_` matches no panel.
void TaskbarModule::startOpenChanged() {
    const bool open = startMenu_ && startMenu_->isOpen();
    for (const auto& panel : panels_.all())
        panel->setStartOpen(open && startDisplay_ == panel->displayID());
    if (open && outside_.dismissPreviews)
        outside_.dismissPreviews();
}

void TaskbarModule::toggleStart(std::optional<std::uint32_t> display) {
    Panel* panel = panels_.of(display);
    if (!panel)
        return;
    panel->reveal(false);
    if (!startMenu_)
        return;
    // Recorded before the toggle, so that an open notice sent from within it marks the right
    // button. While the menu is open the display stays as it was, because the menu still belongs
    // to the bar that opened it.
    if (!startMenu_->isOpen())
        startDisplay_ = panel->displayID();
    // Without a Start button there is nothing to anchor to, so the menu can only be closed here,
    // not opened.
    if (const auto anchor = panel->startButtonFrame())
        startMenu_->toggle(*anchor);
    else if (startMenu_->isOpen())
        startMenu_->close();
}

void TaskbarModule::barMouseDown() {
    closeStartMenu();
    if (outside_.dismissPreviews)
        outside_.dismissPreviews();
}

void TaskbarModule::reorder(const std::vector<std::optional<std::string>>& apps,
                            const std::vector<std::string>& pinned) {
    // The order is set before the pins are written, so that the refresh on either path already
    // uses it.
    panels_.setAppOrder(apps);
    // A changed pinned list is written, and the refresh follows from the
    // settings change.
    if (!pins_.repin(pinned))
        refresh();
}

} // namespace dovrane::taskbar
