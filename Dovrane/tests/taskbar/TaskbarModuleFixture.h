/*
 * Builds a TaskbarModule on callbacks that read from and record into the fixture's fields. The
 * module owns the fakes that the factories make, while the fixture keeps bare pointers to them, so
 * a test can inspect what the module did to each. Control also runs the other way: the module
 * registers its listeners through the callbacks, and a test changes a field and then calls the
 * stored listener to announce it. The fakes and most callbacks write to one shared log, which
 * shows the order of calls across them; calls about the Dock and its badges go to a list of their
 * own.
 */
#pragma once

// The taskbar module without widgets, as its tests drive it: fake panels,
// group list and desktop peek that log what they are asked, a settings
// store, screens, windows and a clock of the test's own, and the record of
// actions the module hands its views (the way the tests reach its parts).

#include "mac/ManualLoop.h"
#include "taskbar/TaskbarModule.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace dovrane::taskbar::testing {

using taskbar::BarScreen;

// Remembers what the bar was last given and answers queries from fields the test fills in. Calls
// that leave no log line, such as `setButtons` and `setOpenList`, have to be checked through the
// fields.
struct FakePanel : taskbar::BarPanelHandle {
    std::uint32_t display;
    std::vector<std::string>* log;
    TaskbarPrefs prefs;
    BarScreen screen;
    int placed = 0;
    int reveals = 0;
    bool closed = false;
    std::vector<TaskbarButton> buttons;
    std::vector<std::size_t> clicked;

    FakePanel(std::uint32_t d, std::vector<std::string>* l)
        : display(d)
        , log(l) {}
    std::uint32_t displayID() const override { return display; }
    void place(const TaskbarPrefs& p, const BarScreen& s) override {
        ++placed;
        prefs = p;
        screen = s;
        log->push_back("place " + std::to_string(display));
    }
    void reveal(bool) override { ++reveals; }
    void close() override {
        closed = true;
        log->push_back("close " + std::to_string(display));
    }
    // A strip at the screen's minimum x and y, as wide as the screen and as high as the
    // preferences say. With a height of 40 the second screen gives {1440, -180, 1920, 40}.
    Rect frame() const override {
        return {screen.frame.minX(), screen.frame.minY(), screen.frame.width(), prefs.height};
    }
    const TaskbarPrefs& barPrefs() const override { return prefs; }
    void setBarPrefs(const TaskbarPrefs& p) override {
        prefs = p;
        log->push_back("prefs " + std::to_string(display));
    }
    // The list is kept ungrouped and the combine mode dropped, so a test sees exactly the buttons
    // the module passed.
    void setButtons(std::vector<TaskbarButton> b, CombineMode) override { buttons = std::move(b); }
    std::optional<Rect> startButtonFrame() const override {
        return Rect{screen.frame.minX(), screen.frame.minY(), 48, prefs.height};
    }
    void setStartOpen(bool open) override { startOpen = open; }
    bool startOpen = false;
    // The number is recorded whether or not it hits. With three buttons, 3 is answered with true
    // and 4 with false.
    bool clickVisibleButton(std::size_t n) override {
        clicked.push_back(n);
        return n <= buttons.size();
    }
    std::vector<TaskbarButton> hiddenButtons() const override { return hidden; }
    std::vector<std::string> badgeChanges;
    // Appends, so the record builds up over several calls.
    void updateBadges(const std::vector<std::string>& changed) override {
        badgeChanges.insert(badgeChanges.end(), changed.begin(), changed.end());
    }
    void setOpenList(std::optional<taskbar::ListSource> source) override { openList = source; }
    void layoutIfNeeded() override { ++layouts; }
    // No entry means the bar no longer shows a button for this group, which is what makes an open
    // list close.
    std::optional<std::pair<Rect, std::vector<TaskbarButton>>>
    shownGroup(const std::string& bundleID) const override {
        const auto it = groups.find(bundleID);
        if (it == groups.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<Rect> overflowFrame() const override { return overflow; }

    std::vector<TaskbarButton> hidden;
    std::optional<taskbar::ListSource> openList;
    int layouts = 0;
    std::map<std::string, std::pair<Rect, std::vector<TaskbarButton>>> groups;
    std::optional<Rect> overflow;
};

/// The group list as the module sees it: what it was asked to show, where.
struct FakeGroupList : taskbar::GroupListHandle {
    std::vector<std::string>* log;
    // Has to be set before `toggle` or `close`, which call it without a check; `makeGroupList`
    // does so.
    std::function<void()> openChanged;
    bool open = false;
    std::optional<taskbar::ListSource> shownSource;
    std::uint32_t display = 0;
    std::vector<TaskbarButton> buttons;
    Rect anchor;

    bool isOpen() const override { return open; }
    const std::optional<taskbar::ListSource>& source() const override { return shownSource; }
    std::uint32_t displayID() const override { return display; }
    void setDisplayID(std::uint32_t d) override { display = d; }
    // Fills and places the list without opening it, so a first click logs "show 2" and then
    // "open". Without a source the earlier one is kept, and the new buttons count as the same
    // list.
    void show(const std::vector<TaskbarButton>& b, std::optional<taskbar::ListSource> s,
              const Rect& a) override {
        buttons = b;
        if (s)
            shownSource = s;
        anchor = a;
        log->push_back("show " + std::to_string(b.size()));
    }
    // The flag changes before the callback runs, so a listener that asks `isOpen` gets the new
    // state.
    void toggle(const Rect&) override {
        open = !open;
        log->push_back(open ? "open" : "close");
        openChanged();
    }
    // Closing a closed list logs nothing and calls no listener, so a "close" in the log means that
    // it really was open.
    void close() override {
        if (!open)
            return;
        open = false;
        log->push_back("close");
        openChanged();
    }
};

/// The Start menu as the module sees it: where it opened, and each time.
struct FakeStartMenu : taskbar::StartMenuHandle {
    std::vector<std::string>* log;
    std::function<void()> openChanged;
    bool open = false;
    std::optional<Rect> anchor;

    bool isOpen() const override { return open; }
    // The anchor is taken on opening only; after closing it still tells where the menu last
    // opened.
    void toggle(const Rect& at) override {
        open = !open;
        if (open)
            anchor = at;
        log->push_back(open ? "start open" : "start close");
        openChanged();
    }
    void close() override {
        if (!open)
            return;
        open = false;
        log->push_back("start close");
        openChanged();
    }
    std::vector<std::pair<std::string, std::string>> appEntries() const override { return {}; }
};

// Logs changes of state rather than calls: showing twice gives one "peek", and hiding what is not
// shown gives nothing.
struct FakePeek : taskbar::DesktopPeek {
    std::vector<std::string>* log;
    bool shown = false;
    explicit FakePeek(std::vector<std::string>* l)
        : log(l) {}
    void show() override {
        if (!std::exchange(shown, true))
            log->push_back("peek");
    }
    void hide() override {
        if (std::exchange(shown, false))
            log->push_back("unpeek");
    }
    bool isShown() const override { return shown; }
};

// Members are destroyed in reverse order, so the module, declared last, goes first, while the
// fields its callbacks and subscriptions touch are still alive. Keep new fields above it.
struct TaskbarModuleTest : ::testing::Test {
    mac::ManualLoop loop;
    FakePeek* peek = nullptr;
    TaskbarPrefs prefs;
    // The second screen stands to the right and begins 180 above the first, so coordinates can be
    // negative. Tests reach their bars as `made[1]` and `made[2]`.
    std::vector<BarScreen> screens{{{0, 0, 1440, 900}, {0, 0, 1440, 876}, 1},
                                   {{1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}, 2}};
    std::vector<WindowInfo> windows;
    // The listeners the module registered. A test calls one after changing the matching field,
    // since the change alone tells the module nothing.
    std::function<void()> windowsChanged, prefsHeard, screensHeard;
    std::vector<std::string> log;
    // Kept apart from `log` so that comparisons of window and panel calls are not mixed with
    // these, and because `change` clears `log` but not this.
    std::vector<std::string> dock;
    std::function<void(const std::vector<std::string>&)> badgesChanged;
    // The module owns the panels, so a pointer is good only while the module keeps its panel. A
    // new panel for the same display replaces the entry.
    std::map<std::uint32_t, FakePanel*> made;
    Point pointer{100, 100};
    // Goes up by one when the module starts using the window store and down by one when it stops,
    // so zero means the two are balanced.
    int storeUsers = 0;
    int iconLookups = 0;
    std::map<std::string, std::string> locations{
        {"com.apple.TextEdit", "/Applications/TextEdit.app"}};
    std::set<std::int32_t> runningPids;
    std::map<std::string, std::int32_t> runningApps;
    int writes = 0;
    FakeGroupList* groupList = nullptr;
    FakeStartMenu* startMenu = nullptr;
    int startMenusMade = 0;
    /// What the module hands its views, as they reach it.
    taskbar::BarActions* actions = nullptr;
    int previewDismissals = 0;
    std::unique_ptr<TaskbarModule> module;

    TaskbarModuleTest() {
        TaskbarModule::Outside o;
        o.prefs = [this]() -> const TaskbarPrefs& { return prefs; };
        // Ending the subscription empties the stored listener, so a test can see from it whether
        // the module still listens.
        o.subscribePrefs = [this](std::function<void()> f) {
            prefsHeard = std::move(f);
            return dovrane::Subscription([this] { prefsHeard = nullptr; });
        };
        o.screens = [this] { return screens; };
        o.observeScreens = [this](std::function<void()> f) {
            screensHeard = std::move(f);
            return dovrane::Subscription([this] { screensHeard = nullptr; });
        };
        o.pointer = [this] { return pointer; };
        // Returns the field itself, so a window list a test assigns later is what the module reads
        // next.
        o.windows = [this]() -> const std::vector<WindowInfo>& { return windows; };
        o.addWindowListener = [this](std::function<void()> f) { windowsChanged = std::move(f); };
        o.useWindows = [this](bool use) { storeUsers += use ? 1 : -1; };
        o.focusWindow = [this](std::uint32_t id) { log.push_back("focus " + std::to_string(id)); };
        o.minimiseWindow = [this](std::uint32_t id, bool) {
            log.push_back("minimise " + std::to_string(id));
        };
        // The same words as a panel's own closing: window 1 and the bar of display 1 both log
        // "close 1". Window ids other than 1 and 2 keep them apart.
        o.closeWindow = [this](std::uint32_t id) { log.push_back("close " + std::to_string(id)); };
        o.activateApp = [this](const std::string& app) { log.push_back("activate " + app); };
        o.openNewInstance = [this](const std::optional<std::string>& app) {
            log.push_back("new instance " + app.value_or("(none)"));
        };
        o.pressNewWindow = [this](std::int32_t pid, const std::optional<std::string>& app) {
            log.push_back("new window " + std::to_string(pid) + " " + app.value_or("(none)"));
        };
        o.isRunning = [this](std::int32_t pid) { return runningPids.contains(pid); };
        o.runningApp = [this](const std::string& app) -> std::optional<std::int32_t> {
            const auto it = runningApps.find(app);
            return it == runningApps.end() ? std::nullopt : std::optional(it->second);
        };
        o.terminate = [this](std::int32_t pid) { log.push_back("quit " + std::to_string(pid)); };
        // Called while the module is being constructed, so `actions` and `groupList` are set even
        // in a test that never calls `start`. The reference is kept as a pointer and is good as
        // long as the module lives.
        o.makeGroupList = [this](taskbar::BarActions& asked, std::function<void()> openChanged) {
            actions = &asked;
            auto list = std::make_unique<FakeGroupList>();
            list->log = &log;
            list->openChanged = std::move(openChanged);
            groupList = list.get();
            return list;
        };
        // Counts each menu made, so a test can tell a reused menu from a new one.
        o.makeStartMenu = [this](std::function<void()> openChanged) {
            auto menu = std::make_unique<FakeStartMenu>();
            menu->log = &log;
            menu->openChanged = std::move(openChanged);
            startMenu = menu.get();
            ++startMenusMade;
            return menu;
        };
        // Preferences and screen are set directly rather than through `place`, so a new panel logs
        // "new 1" and its `placed` count stays 0. The actions are ignored here, having been taken
        // from the group list's factory.
        o.makePanel = [this](const BarScreen& s, std::uint32_t display, const TaskbarPrefs& p,
                             taskbar::BarActions&) {
            log.push_back("new " + std::to_string(display));
            auto panel = std::make_unique<FakePanel>(display, &log);
            panel->prefs = p;
            panel->screen = s;
            made[display] = panel.get();
            return panel;
        };
        // Counts misses as well as hits, so repeated lookups of an app without a location show up
        // too.
        o.appLocation = [this](const std::string& app) -> std::optional<std::string> {
            ++iconLookups;
            const auto it = locations.find(app);
            return it == locations.end() ? std::nullopt : std::optional(it->second);
        };
        o.iconForFile = [](const std::string& path) -> std::optional<taskbar::AppIcon> {
            return taskbar::AppIcon{"text-editor", path, path};
        };
        // Process 0 stands for an app without an icon; other ids carry their number in the result,
        // so a test can tell them apart.
        o.runningAppIcon = [](std::int32_t pid) -> std::optional<taskbar::AppIcon> {
            if (pid == 0)
                return std::nullopt;
            return taskbar::AppIcon{std::nullopt, "pid " + std::to_string(pid), ""};
        };
        // The identifier doubles as the name, which is why the tests look for menu titles such as
        // "Pin c".
        o.appDisplayName = [](const std::optional<std::string>& app, std::optional<std::int32_t>) {
            return app.value_or("");
        };
        // Text files go to TextEdit, and a path whose last part has no dot counts as a folder for
        // the Finder. The search starts at the last slash, so a dot in a parent folder does not
        // matter: "/a.b/Documents" is still a folder. Anything else, such as
        // "/Applications/Odd.App", has nothing to open it.
        o.appToOpen = [this](const std::string& path) -> std::optional<std::string> {
            if (path.ends_with(".txt"))
                return "/Applications/TextEdit.app";
            if (path.find('.', path.find_last_of('/')) == std::string::npos)
                return "/System/Library/CoreServices/Finder.app";
            return std::nullopt;
        };
        // The result arrives before the call returns, so no loop run is needed. A path containing
        // "Gone" fails with no process; others report process 77, which then shows up as
        // "frontmost 77".
        o.open = [this](const std::string& path, const std::optional<std::string>& app,
                        std::function<void(std::optional<std::int32_t>)> done) {
            log.push_back("open " + path + (app ? " with " + *app : ""));
            done(path.find("Gone") == std::string::npos ? std::optional(77) : std::nullopt);
        };
        o.reveal = [this](const std::string& path) { log.push_back("reveal " + path); };
        o.makeFrontmost = [this](std::int32_t pid) {
            log.push_back("frontmost " + std::to_string(pid));
        };
        o.log = [this](std::string_view line) { log.push_back(std::string(line)); };
        // Changes the preferences without calling the listener, so the module does not hear of its
        // own write until a test calls `change`.
        o.editTaskbar = [this](const std::function<void(TaskbarPrefs&)>& edit) {
            ++writes;
            edit(prefs);
        };
        o.hideDock = [this] { dock.push_back("hide"); };
        o.restoreDock = [this] { dock.push_back("restore"); };
        o.readBadges = [this](bool on) { dock.push_back(on ? "badges" : "no badges"); };
        o.badge = [](const std::string&) { return std::nullopt; };
        o.onBadges = [this](std::function<void(const std::vector<std::string>&)> f) {
            badgesChanged = std::move(f);
        };
        o.makePeek = [this] {
            auto cover = std::make_unique<FakePeek>(&log);
            peek = cover.get();
            return cover;
        };
        // The timer sits on the test's loop, so a delay passes when the test drives that loop and
        // not with real time.
        o.after = [this](double seconds, std::function<void()> fire) {
            return loop.scheduleTimer(seconds, false, [fire = std::move(fire)](Timer&) { fire(); });
        };
        o.dockShowDesktop = [this] { log.push_back("dock shows desktop"); };
        o.dismissPreviews = [this] { ++previewDismissals; };
        // Comes after the callbacks are filled in, since the constructor already uses some of
        // them.
        module = std::make_unique<TaskbarModule>(std::move(o));
    }

    // The log is emptied before the listener runs, so afterwards it holds only the module's answer
    // to this change. Before `start` and after `stop` there may be no listener, and calling an
    // empty one would throw.
    void change(const std::function<void(TaskbarPrefs&)>& edit) {
        edit(prefs);
        log.clear();
        if (prefsHeard)
            prefsHeard();
    }
};

// The title comes from the id, so window 20 is titled "w20".
inline TaskbarButton windowButton(std::uint32_t id, std::optional<std::string> app,
                                  bool active = false, bool minimised = false) {
    return {TaskbarButton::Window{id}, std::move(app), "w" + std::to_string(id), active, minimised};
}

// The app's identifier serves as its title too, so a context menu for "a" offers "Unpin a".
inline TaskbarButton pinnedButton(const std::string& app) {
    return {TaskbarButton::Pinned{app}, app, app, false, false};
}

inline BarItem singleItem(TaskbarButton b) {
    return BarItem(BarItem::Single{std::move(b)});
}

// The windows share one app and keep the order of the ids: "mail" with {1, 2} gives the buttons
// "w1" and "w2", neither active nor minimised.
inline BarItem groupItem(const std::string& app, std::vector<std::uint32_t> ids) {
    std::vector<TaskbarButton> buttons;
    for (const std::uint32_t id : ids)
        buttons.push_back(windowButton(id, app));
    return BarItem(BarItem::Group{app, std::move(buttons)});
}

} // namespace dovrane::taskbar::testing
