#pragma once

// The Start menu: a search field over the installed apps, listed under
// their letters while the field is empty and ranked as the user types, and
// a bottom row with the user, this app's settings, System Settings and the
// power button with its card. Return opens the selected app, Up and Down
// move the selection over the app rows (never onto a header), Esc closes
// the menu; while the power card shows, those four keys only hide it.
//
// The list is the apps the last scan found: the first opening scans at
// once, and every opening scans again in the background, so an app
// installed meanwhile shows up without delaying the menu. A scan reports to
// whichever Start menu the taskbar holds by then (a change of look makes a
// new one).
//
// This is the menu's logic; its panel is a view made through the program's
// makers, which hands the menu its keys and clicks (`StartMenuActions`).
// Made and owned by the taskbar module, anew with each look. Main thread
// only; the scan runs on a utility queue.

#include "DovraneKit/Scheduling.h"
#include "DovraneKit/StartRows.h"
#include "start/InstalledApps.h"
#include "start/StartMenuPanel.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::start {

class StartMenu final : public StartMenuActions, public taskbar::StartMenuHandle {
public:
    /// Icons by bundle path; none for an app that has no icon.
    using Icons = std::map<std::string, std::optional<taskbar::AppIcon>, std::less<>>;

    struct Outside {
        /// The installed apps (`installedApps`). Called on any thread.
        std::function<std::vector<InstalledApp>()> scanApps;
        /// The icon of the app at a bundle path. Called on any thread.
        std::function<std::optional<taskbar::AppIcon>(const std::string& path)> icon;
        /// Opens the app at a bundle path, activating it (no new instance),
        /// and brings it forward once it runs.
        std::function<void(const std::string& path)> openApp;
        /// This app's settings window, on the page it shows.
        std::function<void()> showSettings;
        /// System Settings, and its Users & Groups page.
        std::function<void()> systemSettings;
        std::function<void()> userSettings;
        /// A power command, with the app that had the focus.
        std::function<void(PowerAction, std::optional<std::int32_t> frontmost)> power;
        std::function<std::optional<std::int32_t>()> frontmost;
        /// The Start menu the taskbar holds now; none without one.
        std::function<StartMenu*()> current;
    };
    using PanelMaker = std::function<std::unique_ptr<StartMenuPanel>(
        StartMenuActions&, std::function<void()> openChanged)>;

    /// `openChanged` hears every opening and closing.
    StartMenu(Scheduler& scheduler, Outside outside, const PanelMaker& makePanel,
              std::function<void()> openChanged);
    ~StartMenu() override;
    StartMenu(const StartMenu&) = delete;
    StartMenu& operator=(const StartMenu&) = delete;

    StartMenuPanel& panel() const { return *panel_; }
    const std::vector<InstalledApp>& apps() const { return apps_; }
    const std::vector<StartRow>& rows() const { return rows_; }
    std::optional<std::size_t> selected() const { return selected_; }
    bool powerShown() const { return powerShown_; }

    /// Rebuilds the rows for the search text; the first app row selected.
    void refilter();
    void select(std::optional<std::size_t> row);
    /// Scans the apps, and the icons not yet known, in the background for
    /// the Start menu held by then; nothing while a scan is on its way.
    void rescan();
    /// A finished scan: stored, and shown when the menu is open, unless it
    /// lists what the menu already does; its icons kept.
    void scanned(std::vector<InstalledApp> apps, Icons icons = {});

    // taskbar::StartMenuHandle
    bool isOpen() const override { return panel_->isOpen(); }
    void toggle(const Rect& anchor) override { panel_->toggle(anchor); }
    void close() override { panel_->close(); }
    std::vector<std::pair<std::string, std::string>> appEntries() const override;

    // StartMenuActions
    void willOpen() override;
    void textChanged() override;
    bool keyCommand(StartKey key) override;
    void openRow(std::size_t row) override;
    void userButton() override;
    void settingsButton() override;
    void systemSettingsButton() override;
    void powerButton() override;
    void hidePowerMenu() override;
    void power(PowerAction action) override;

private:
    void setApps(std::vector<InstalledApp> apps);
    std::optional<std::size_t> appAt(std::size_t row) const;
    const std::optional<taskbar::AppIcon>& iconOf(const std::string& path);

    Scheduler& scheduler_;
    Outside outside_;
    std::unique_ptr<StartMenuPanel> panel_;
    std::vector<InstalledApp> apps_;
    /// The names of `apps_`, which `search_` views.
    std::vector<std::string> names_;
    std::unique_ptr<StartSearch> search_;
    std::vector<StartRow> rows_;
    std::optional<std::size_t> selected_;
    bool powerShown_ = false;
    /// By bundle path; only grows while the menu lives.
    Icons icons_;
    /// True while this menu's background scan has not answered (the answer
    /// may go to the menu of another look).
    std::shared_ptr<bool> scanning_ = std::make_shared<bool>(false);
};

} // namespace dovrane::start
