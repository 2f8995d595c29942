#pragma once

// The Windows-style taskbar in place of the Dock: while it runs, one bar
// panel on every display (or the main one), each fed the task buttons that
// belong on it whenever the window list changes, all following the settings
// and the screens. It answers what the rest of the app asks of the bars:
// their frames (so windows keep clear of them), app names and icons, the
// panel under the pointer, and the helper's Start, Win+digit and Show
// desktop requests.
//
// The panels are made by a factory the program installs (the views), so the
// module itself needs no widgets. Main thread only.

#include "DovraneKit/Prefs.h"
#include "DovraneKit/WindowList.h"
#include "app/ModuleController.h"
#include "mac/Observable.h"
#include "taskbar/Bar.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::app {

class TaskbarModule final : public ModuleController, public taskbar::BarActions {
public:
    using Panel = taskbar::BarPanelHandle;

    struct Outside {
        /// The settings as stored now.
        std::function<TaskbarPrefs()> prefs;
        /// Every later settings change, delivered on the main queue.
        std::function<mac::Subscription(std::function<void()>)> subscribePrefs;
        /// `NSScreen.screens`, the main one first.
        std::function<std::vector<taskbar::BarScreen>()> screens;
        /// The screens changed (`NSApplicationDidChangeScreenParameters`).
        std::function<mac::Subscription(std::function<void()>)> observeScreens;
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
        std::function<void(const std::string&)> activateApp;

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

        /// Stores a new pinned list in the settings.
        std::function<void(const std::vector<std::string>&)> setPinned;
        /// The Dock: put back the Dock's own hiding.
        std::function<void()> restoreDock;
        /// The bars were placed anew: every window is checked against them
        /// again, also those moved clear of the old ones.
        std::function<void()> barsRebuilt;

        static Outside system();
    };

    explicit TaskbarModule(Outside outside);
    ~TaskbarModule() override;

    static TaskbarModule& shared();
    /// The panels' maker the program installs before the module first runs.
    static std::function<std::unique_ptr<Panel>(const taskbar::BarScreen&, std::uint32_t,
                                                const TaskbarPrefs&, taskbar::BarActions&)>&
    panelFactory();

    void start() override;
    void stop() override;

    bool running() const { return running_; }
    const TaskbarPrefs& prefs() const { return prefs_; }
    const std::vector<std::unique_ptr<Panel>>& panels() const { return panels_; }

    /// Makes the panels match the displays, then refreshes them.
    void rebuildPanels();
    /// Hands every bar its task buttons.
    void refresh();
    /// A settings change.
    void prefsChanged();
    /// The panels' window frames, in `panels` order; none while the bar
    /// hides itself.
    std::vector<Rect> barFrames() const;

    std::optional<taskbar::AppIcon> appIcon(const std::string& bundleID,
                                            std::optional<std::int32_t> pid);
    std::optional<WindowInfo> windowInfo(const TaskbarButton& button) const;
    std::string appName(const TaskbarButton& button) const;

    Panel* panelUnderMouse() const;
    /// The helper's requests.
    void startMenuKey();
    void focusButtonKey(std::optional<long long> index);
    void showDesktopKey();

    // BarActions
    void toggleStart(std::optional<std::uint32_t> display) override;
    void toggleDesktop() override;
    void desktopHover(bool) override {}
    void showOverflow(std::optional<std::uint32_t>) override {}
    void barMouseDown() override {}
    void click(const BarItem& item, bool shift) override;
    void newWindow(const BarItem::Kind&) override {}
    void activateForDrop(const BarItem::Kind&) override {}
    void reorder(const std::vector<std::optional<std::string>>& apps,
                 const std::vector<std::string>& pinned) override;
    std::optional<taskbar::AppIcon> buttonIcon(const TaskbarButton& button) override;
    std::string appName(const BarItem& item) override;
    std::optional<std::string> badge(const std::string&) override { return std::nullopt; }

private:
    std::unique_ptr<Panel> takePanel(const taskbar::BarScreen& screen,
                                     std::vector<std::unique_ptr<Panel>>& pool);
    Panel* panelOf(std::optional<std::uint32_t> display) const;

    Outside outside_;
    std::vector<std::unique_ptr<Panel>> panels_;
    bool running_ = false;
    mac::Subscription prefsSub_;
    mac::Subscription screensSub_;
    TaskbarPrefs prefs_;
    std::map<std::string, taskbar::AppIcon> icons_;
    std::vector<std::optional<std::string>> appOrder_;
};

} // namespace dovrane::app
