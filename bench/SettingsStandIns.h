#pragma once

// What the settings pages reach beyond themselves, for the benchmarks of
// the settings window: the settings record held in memory and never
// saved, and services that answer fixed values (no workspace apps, no
// other apps' settings, no observers ever called), with the window the
// pages show in.

#include "OffscreenDesktop.h"
#include "settings/pages/PageServices.h"
#include "settings/views/SettingsView.h"
#include "ui/AppWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovrane::bench {

struct HeldPrefs final : prefs::PrefsAccess {
    Prefs record = Prefs::fresh();
    const Prefs& prefs() const override { return record; }
    void set(Prefs p) override { record = std::move(p); }
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};

struct NoUpdater final : settings::UpdaterAccess {
    bool automaticallyChecks() const override { return true; }
    void setAutomaticallyChecks(bool) override {}
    void checkNow() override {}
};

struct FixedHistory final : settings::RunHistory {
    std::vector<std::string> list;
    std::vector<std::string> entries() const override { return list; }
    void clear() override {}
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};

struct FixedRecording final : settings::ScreenRecording {
    bool allowed = false;
    bool granted() const override { return allowed; }
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};

struct NoWorkspace final : settings::Workspace {
    /// Identifier to bundle path; none unless a benchmark installs some.
    std::map<std::string, std::string, std::less<>> installed;

    std::vector<settings::RunningApp> runningApps() const override { return {}; }
    std::optional<std::string> appPath(const std::string& bundleID) const override {
        const auto it = installed.find(bundleID);
        return it == installed.end() ? std::nullopt : std::optional(it->second);
    }
    std::string displayName(const std::string& path) const override {
        return path.substr(path.rfind('/') + 1);
    }
    taskbar::AppIcon icon(const std::string& path) const override { return {{}, path, path}; }
    std::optional<std::string> bundleIdentifier(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> openPanel(const settings::OpenPanelRequest&) override {
        return std::nullopt;
    }
};

struct NoOtherApps final : settings::OtherApps {
    std::optional<PlistMap> exportDefaults(std::string_view) const override { return {}; }
    std::string locale() const override { return "en_GB"; }
    void openURL(std::string_view) const override {}
};

template <class T>
struct Fixed final : settings::Watched<T> {
    explicit Fixed(T v)
        : v(std::move(v)) {}
    T v;
    T value() const override { return v; }
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};

/// The pages' services over the stand-ins above; set the fields' values
/// before the first page is made.
struct StandInPages {
    HeldPrefs prefs;
    NoUpdater updater;
    FixedHistory history;
    FixedRecording recording;
    NoWorkspace workspace;
    NoOtherApps apps;
    Fixed<bool> refused{false};
    Fixed<std::vector<std::string>> behindNotch{{}};
    settings::PageServices services{prefs,
                                    updater,
                                    history,
                                    recording,
                                    [] {},
                                    [](settings::SettingsTab) {},
                                    [] { return std::optional<std::string>("1.0"); },
                                    workspace,
                                    apps,
                                    refused,
                                    behindNotch};
};

/// The settings window, shown, with its pages made by `makePage`; `view`
/// is its content.
inline std::unique_ptr<ui::AppWindow> settingsWindow(ui::Toolkit& toolkit,
                                                     settings::SettingsView::PageMaker makePage,
                                                     settings::SettingsView*& view) {
    auto made = std::make_unique<ui::AppWindow>(toolkit, "Dovrane Settings", true);
    view = new settings::SettingsView(toolkit.palette, std::move(makePage));
    made->setContent(view, true);
    made->makeKeyAndOrderFront();
    return made;
}

/// What the event loop delivers before the next frame: the old page's
/// deletion, then layout and update requests. A bare sendPostedEvents()
/// outside an event loop leaves deferred deletions queued, so old pages
/// would pile up under the view and every later switch and drawing would
/// walk them.
inline void deliverPosted() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

/// One switch to `tab` from General: the timing covers General's page let
/// go and `tab`'s made, laid out and drawn; the way back is not timed.
inline void switchFromGeneral(benchmark::State& state, ui::AppWindow& window,
                              settings::SettingsView& view, settings::SettingsTab tab) {
    state.PauseTiming();
    view.setTab(settings::SettingsTab::general);
    deliverPosted();
    benchmark::DoNotOptimize(window.picture());
    state.ResumeTiming();
    view.setTab(tab);
    deliverPosted();
    benchmark::DoNotOptimize(window.picture());
}

} // namespace dovrane::bench
