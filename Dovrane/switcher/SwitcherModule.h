#pragma once

// The Alt+Tab window switcher. The keyboard helper recognises the keys
// (Option held with Tab, Shift+Tab, Esc, Option released) and posts what
// happened; this module keeps the switching session (which windows, in
// most-recently-used order, which one is selected), shows the panel 0.12 s
// after the session opens if Option is still held, feeds its tiles the
// windows' thumbnails (at most four requests at a time), and focuses the
// chosen window when Option comes up. A quick Alt+Tab therefore switches
// without ever drawing the panel.
//
// One object for the life of the process, started and stopped by the module
// registry. Main thread only; every platform call goes through `Outside`.

#include "DovraneKit/Image.h"
#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/Observable.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/SwitcherModel.h"
#include "DovraneKit/WindowList.h"
#include "app/ModuleController.h"
#include "switcher/Switcher.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dovrane::switcher {

class SwitcherModule final : public app::ModuleController {
public:
    /// What a tile needs of a window's running app.
    struct RunningApp {
        bool hidden = false;
        std::optional<taskbar::AppIcon> icon;
    };

    struct Outside {
        /// The window store's list and its focus history, most recent first.
        std::function<std::vector<WindowInfo>()> windows;
        std::function<std::vector<std::uint32_t>()> focusOrder;
        /// The Option key is down now.
        std::function<bool()> optionHeld;
        /// Brings a window forward through the window store.
        std::function<void(std::uint32_t)> focus;
        /// A window's 720-pixel picture, at most 2 s old, handed to `done`
        /// on the main thread; none at once without Screen Recording.
        std::function<void(std::uint32_t, std::function<void(std::optional<Image>)> done)>
            thumbnail;
        /// The visible frame of the screen under the pointer.
        std::function<Rect()> screen;

        /// The helper's switcher notices, delivered on the main thread.
        std::function<Subscription(std::function<void(const KeysBridge::Switcher&)>)> observe;
        /// Adds a listener to the window store for good.
        std::function<void(std::function<void(const std::vector<WindowInfo>&)>)> addWindowListener;
        /// Joins (true) or leaves the window store's users.
        std::function<void(bool)> useWindows;
        /// Closes the taskbar's previews when they are not idle.
        std::function<void()> dismissPreviews;
        /// The running app of a process; none when none runs.
        std::function<std::optional<RunningApp>(std::int32_t pid)> runningApp;
        std::function<std::string(const std::optional<std::string>& bundleID,
                                  std::optional<std::int32_t> pid)>
            appDisplayName;
        /// Makes the panel, on its first use.
        std::function<std::unique_ptr<switcher::SwitcherPanelHandle>()> makePanel;
    };

    SwitcherModule(Scheduler& scheduler, Outside outside);
    ~SwitcherModule() override;
    SwitcherModule(const SwitcherModule&) = delete;
    SwitcherModule& operator=(const SwitcherModule&) = delete;

    void start() override;
    void stop() override;

    /// One switcher notice of the helper.
    void handle(KeyRouter::SwitcherEvent event, bool backwards);
    /// Opens a session (after closing any), forwards or backwards.
    void show(bool backwards);
    /// Closes the session and the panel.
    void hide();
    /// The panel's hover and click on the tile at an index.
    void select(int index);
    void pick(int index);
    /// The window store's listener.
    void windowsChanged(const std::vector<WindowInfo>& windows);

    bool running() const { return running_; }
    const std::optional<SwitcherState>& state() const { return state_; }
    bool shown() const { return shown_; }
    int asking() const { return asking_; }
    const std::vector<std::uint32_t>& toAsk() const { return toAsk_; }
    int session() const { return session_; }
    /// Made on first use.
    switcher::SwitcherPanelHandle& panel();

    /// Option must still be down this long after "show" for the panel to
    /// come up; then it is looked at every `pollInterval`.
    static constexpr double showDelay = 0.12;
    static constexpr double pollInterval = 0.1;
    /// Thumbnail requests of the module in flight at most, and those asked
    /// for when a session opens.
    static constexpr int maxAsking = 4;
    static constexpr std::size_t firstAsked = 8;

private:
    void commit();
    void arm(double interval);
    void timerFired();
    void refreshMarks();
    void requestThumbnails(std::vector<std::uint32_t> ids);
    void askNext();
    void ask(std::uint32_t id);
    void warmIconsOf(const std::vector<WindowInfo>& windows);
    void warmNextIcon();
    void warmNextIconLater();
    std::vector<switcher::SwitcherTile> tileModels(const std::vector<std::uint32_t>& items,
                                                   const std::vector<WindowInfo>& windows) const;

    Scheduler& scheduler_;
    Outside outside_;
    bool running_ = false;
    Subscription token_;
    std::unique_ptr<switcher::SwitcherPanelHandle> panel_;
    std::optional<SwitcherState> state_;
    bool shown_ = false;
    Rect screen_;
    std::shared_ptr<Timer> timer_;
    std::vector<std::uint32_t> toAsk_;
    int asking_ = 0;
    int session_ = 0;
    /// Apps whose icon is drawn, or waits its turn to be, while nothing
    /// else is shown; one app per turn of the main loop.
    std::set<std::int32_t> iconsWarmed_;
    std::deque<std::int32_t> iconsToWarm_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::switcher
