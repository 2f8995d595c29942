#pragma once

// The Mac as the tray items' tests see it: a wall clock that runs with the
// fake desktop's clock (2027-01-15 08:00:00 UTC at the start), a region and
// time zone the test sets, notices the test posts, running apps, settings
// and a record of what the items asked for.

#include "../../ui/FakeDesktop.h"
#include "tray/Tray.h"

#include <map>
#include <set>

namespace dovrane::tray::testing {

class FakeTray : public TrayMac {
public:
    explicit FakeTray(ui::testing::FakeDesktop& desktop)
        : desktop_(desktop) {}

    /// 2027-01-15 08:00:00 UTC, a Friday, when the desktop's clock reads 1000.
    static constexpr double start = 1'800'000'000;
    /// Seconds the wall clock stands off the desktop's clock from `start`.
    double offset = 0;
    std::string locale = "en_GB";
    std::string zone = "Europe/London";
    std::vector<RunningAppInfo> running;
    TaskbarPrefs prefs;
    /// Processes with a window in the window model.
    std::set<std::int32_t> listed;
    std::vector<std::string> calls;

    /// Sets the wall clock to a moment (seconds since 1970).
    void setDate(double moment) { offset = moment - start - (desktop_.clock - 1000); }

    double currentDate() override { return start + (desktop_.clock - 1000) + offset; }
    std::string localeIdentifier() override { return locale; }
    std::string timeZoneIdentifier() override { return zone; }
    Registration observe(Change change, std::function<void()> handler) override {
        const int id = next_++;
        observers_[change][id] = std::move(handler);
        return Registration([this, change, id] { observers_[change].erase(id); });
    }
    std::vector<RunningAppInfo> runningApps() override { return running; }
    const TaskbarPrefs& taskbarPrefs() override { return prefs; }
    std::optional<taskbar::AppIcon> appIcon(const std::string& bundleID, std::int32_t) override {
        return taskbar::AppIcon{std::nullopt, bundleID.substr(bundleID.rfind('.') + 1), bundleID};
    }
    bool bringForward(std::int32_t pid) override {
        if (!listed.contains(pid))
            return false;
        calls.push_back("forward " + std::to_string(pid));
        return true;
    }
    void activateApp(const std::string& bundleID) override { calls.push_back("open " + bundleID); }
    void quit(std::int32_t pid) override { calls.push_back("quit " + std::to_string(pid)); }
    void openNotificationCentre() override { calls.push_back("notification centre"); }

    /// The Mac tells its observers of a change.
    void post(Change change) {
        const auto copy = observers_[change];
        for (const auto& [id, handler] : copy)
            handler();
    }
    std::size_t observers(Change change) { return observers_[change].size(); }

private:
    ui::testing::FakeDesktop& desktop_;
    std::map<Change, std::map<int, std::function<void()>>> observers_;
    int next_ = 1;
};

} // namespace dovrane::tray::testing
