#pragma once

// The Windows-style taskbar in place of the Dock: while it runs, one bar
// panel on every display (or the main one), each fed the task buttons that
// belong on it whenever the window list changes, all following the settings
// and the screens. It answers what the rest of the app asks of the bars:
// their frames (so windows keep clear of them), app names and icons, the
// panel under the pointer, and the helper's Start, Win+digit and Show
// desktop requests.
//
// The panels are made by a maker the program hands in (the views), so the
// module itself needs no widgets. The work is done by its parts (the panels,
// the group list, the buttons' clicks, the apps' faces, pins and Quick
// Launch, the Dock and the desktop peek), each given only the platform
// calls it uses; the module runs them and routes the bar's own buttons.
// Main thread only.

#include "DovraneKit/Observable.h"
#include "DovraneKit/Prefs.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/WindowList.h"
#include "app/ModuleController.h"
#include "taskbar/AppFaces.h"
#include "taskbar/Bar.h"
#include "taskbar/BarPanels.h"
#include "taskbar/ButtonClicks.h"
#include "taskbar/DesktopPeeking.h"
#include "taskbar/DockHiding.h"
#include "taskbar/GroupListControl.h"
#include "taskbar/QuickLaunchPins.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class TaskbarModule final : public app::ModuleController,
                            public taskbar::BarButtonActions,
                            public taskbar::BarLayoutActions {
public:
    using Panel = taskbar::BarPanelHandle;

    struct Outside {
        /// The settings as stored now.
        std::function<const TaskbarPrefs&()> prefs;
        /// Every later settings change, delivered on the main queue.
        std::function<Subscription(std::function<void()>)> subscribePrefs;
        /// `NSScreen.screens`, the main one first.
        std::function<std::vector<taskbar::BarScreen>()> screens;
        /// The screens changed (`NSApplicationDidChangeScreenParameters`).
        std::function<Subscription(std::function<void()>)> observeScreens;
        /// `NSEvent.mouseLocation`.
        std::function<Point()> pointer;

        /// The window store: its list, a listener for good, and whether the
        /// taskbar uses it (insert into or remove from its users, starting
        /// or stopping it).
        std::function<const std::vector<WindowInfo>&()> windows;
        std::function<void(std::function<void()>)> addWindowListener;
        std::function<void(bool)> useWindows;
        /// Brings a window forward through the store.
        std::function<void(std::uint32_t)> focusWindow;
        std::function<void(std::uint32_t, bool)> minimiseWindow;
        /// Presses the window's close button through the store.
        std::function<void(std::uint32_t)> closeWindow;
        std::function<void(const std::string&)> activateApp;
        /// A further instance of the app; a beep without a bundle identifier.
        std::function<void(const std::optional<std::string>&)> openNewInstance;
        /// The app's New Window menu item, else a new instance.
        std::function<void(std::int32_t pid, const std::optional<std::string>&)> pressNewWindow;
        /// The running apps: a process that runs, the first one of a bundle
        /// identifier, and a normal quit request.
        std::function<bool(std::int32_t pid)> isRunning;
        std::function<std::optional<std::int32_t>(const std::string& bundleID)> runningApp;
        std::function<void(std::int32_t pid)> terminate;

        /// The group list, told when it opens or closes.
        std::function<std::unique_ptr<taskbar::GroupListHandle>(taskbar::BarActions&,
                                                                std::function<void()>)>
            makeGroupList;
        /// The Start menu, told when it opens or closes; made anew with
        /// each look. None: the bars have no Start menu.
        std::function<std::unique_ptr<taskbar::StartMenuHandle>(std::function<void()>)>
            makeStartMenu;
        /// A new panel of a screen.
        std::function<std::unique_ptr<Panel>(const taskbar::BarScreen&, std::uint32_t display,
                                             const TaskbarPrefs&, taskbar::BarActions&)>
            makePanel;

        /// The workspace: an app's location, the icon of a file, a running
        /// app's icon, an app's display name.
        std::function<std::optional<std::string>(const std::string& bundleID)> appLocation;
        std::function<std::optional<taskbar::AppIcon>(const std::string& path)> iconForFile;
        std::function<std::optional<taskbar::AppIcon>(std::int32_t pid)> runningAppIcon;
        std::function<std::string(const std::optional<std::string>& bundleID,
                                  std::optional<std::int32_t> pid)>
            appDisplayName;
        /// Where those workspace calls run for the bars: a job on another
        /// thread, and its answers back on the main queue; without both,
        /// on the main thread as the bars ask.
        std::function<void(std::function<void()>)> background;
        std::function<void(std::function<void()>)> onMain;

        /// The workspace's app that opens a file or folder; opening a file
        /// with an app (none: the app at the path itself), the completion
        /// getting the app's pid when it runs; showing a file in Finder.
        std::function<std::optional<std::string>(const std::string& path)> appToOpen;
        std::function<void(const std::string& path, const std::optional<std::string>& app,
                           std::function<void(std::optional<std::int32_t>)>)>
            open;
        std::function<void(const std::string& path)> reveal;
        /// Brings an app forward even while the bar keeps the focus.
        std::function<void(std::int32_t pid)> makeFrontmost;
        std::function<void(std::string_view)> log;
        /// Closes the taskbar's window previews when they are not idle.
        std::function<void()> dismissPreviews;
        /// The quick menu's items for the bar.
        std::function<std::vector<taskbar::MenuItem>()> barMenu;
        /// Changes the stored taskbar settings (one save and one
        /// settings-changed notice), starting from the stored record.
        std::function<void(const std::function<void(TaskbarPrefs&)>&)> editTaskbar;
        /// The Dock: hide it while the bar shows, put back its own hiding.
        std::function<void()> hideDock;
        std::function<void()> restoreDock;
        /// The bars were placed anew: every window is checked against them
        /// again, also those moved clear of the old ones.
        std::function<void()> barsRebuilt;
        /// Dock badges: start or stop reading them, an app's badge, and the
        /// handler told which apps' badges changed.
        std::function<void(bool)> readBadges;
        std::function<std::optional<std::string>(const std::string&)> badge;
        std::function<void(std::function<void(const std::vector<std::string>&)>)> onBadges;
        /// The desktop peek's covers (made on first use), a one-shot timer
        /// on the main loop, and the Dock's own Show desktop.
        std::function<std::unique_ptr<taskbar::DesktopPeek>()> makePeek;
        std::function<std::shared_ptr<Timer>(double, std::function<void()>)> after;
        std::function<void()> dockShowDesktop;
    };

    explicit TaskbarModule(Outside outside);
    ~TaskbarModule() override;

    void start() override;
    void stop() override;

    bool running() const { return running_; }
    const TaskbarPrefs& prefs() const { return prefs_; }
    const std::vector<std::unique_ptr<Panel>>& panels() const { return panels_.all(); }
    /// None when the program installed no maker.
    taskbar::GroupListHandle* groupList() const { return groupList_.list(); }
    /// None when the program installed no maker.
    taskbar::StartMenuHandle* startMenu() const { return startMenu_.get(); }
    void closeStartMenu() {
        if (startMenu_)
            startMenu_->close();
    }
    /// A pop-up of the bar is open (the Start menu or the group list): the
    /// window previews stay shut meanwhile.
    bool popupOpen() const { return groupList_.isOpen() || (startMenu_ && startMenu_->isOpen()); }

    /// Makes the panels match the displays, then refreshes them.
    void rebuildPanels();
    /// Hands every bar its task buttons.
    void refresh();
    /// A settings change.
    void prefsChanged();
    /// Switches Dock hiding, Dock badges and the desktop peek to the
    /// settings; none at start, else the settings applied before.
    void applyPrefs(const std::optional<TaskbarPrefs>& old);
    /// The panels' window frames, in `panels` order; none while the bar
    /// hides itself.
    std::vector<Rect> barFrames() const { return panels_.frames(); }

    std::optional<taskbar::AppIcon> appIcon(const std::string& bundleID,
                                            std::optional<std::int32_t> pid) {
        return faces_.appIcon(bundleID, pid);
    }
    std::optional<WindowInfo> windowInfo(const TaskbarButton& button) const {
        return faces_.windowInfo(button);
    }
    std::string appName(const TaskbarButton& button) { return faces_.appName(button); }
    std::optional<taskbar::AppIcon> buttonIcon(const TaskbarButton& button) {
        return faces_.buttonIcon(button);
    }
    std::optional<std::string> badge(const std::string& bundleID) { return faces_.badge(bundleID); }

    Panel* panelUnderMouse() const { return panels_.underPointer(); }
    /// The helper's requests.
    void startMenuKey();
    void focusButtonKey(std::optional<long long> index);
    void showDesktopKey();

    /// The peek, when it has been made.
    taskbar::DesktopPeek* desktopPeek() const { return peek_.peek(); }
    /// The menu's settings writes.
    void togglePin(bool wasPinned, const std::string& bundleID) {
        pins_.togglePin(wasPinned, bundleID);
    }
    void addToQuickLaunch(const std::string& path) { pins_.addToQuickLaunch(path); }

    // BarButtonActions: the bar's own buttons, each handed to its part.
    void toggleStart(std::optional<std::uint32_t> display) override;
    void toggleDesktop() override {
        closeStartMenu();
        peek_.toggleDesktop();
    }
    void desktopHover(bool inside) override { peek_.hover(inside); }
    void showOverflow(std::optional<std::uint32_t> display) override {
        closeStartMenu();
        groupList_.showOverflow(display);
    }
    void barMouseDown() override;
    std::vector<taskbar::MenuItem> barMenu() override {
        return outside_.barMenu ? outside_.barMenu() : std::vector<taskbar::MenuItem>{};
    }

    // BarLayoutActions
    void reanchorList(std::optional<std::uint32_t> display) override {
        groupList_.reanchor(display);
    }
    void reorder(const std::vector<std::optional<std::string>>& apps,
                 const std::vector<std::string>& pinned) override;

private:
    /// Makes the Start menu anew, in the look of the moment.
    void makeStartMenu();
    /// The Start button that opened the menu shows as open, no other.
    void startOpenChanged();
    /// Logs each pinned entry too long to name an app, once per process.
    void noteUnnamedPins();

    Outside outside_;
    bool running_ = false;
    Subscription prefsSub_;
    Subscription screensSub_;
    TaskbarPrefs prefs_;
    /// The unnamed pinned entries logged, shortened.
    std::set<std::string> unnamedLogged_;
    // The parts, in start order; the views' asks go to them through
    // `actions_`.
    BarPanels panels_;
    GroupListControl groupList_;
    AppFaces faces_;
    QuickLaunchPins pins_;
    ButtonClicks clicks_;
    DockHiding dock_;
    DesktopPeeking peek_;
    taskbar::BarActions actions_;
    std::unique_ptr<taskbar::StartMenuHandle> startMenu_;
    /// The display whose Start button opened the menu.
    std::optional<std::uint32_t> startDisplay_;
};

} // namespace dovrane::taskbar
