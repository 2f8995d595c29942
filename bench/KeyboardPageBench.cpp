// The Keyboard page, offscreen, with the built-in rules and 200 of the
// user's own: the page made on selecting its tab (laid out and drawn
// once), and one keystroke in its search field (the rule list built again
// and drawn). Goal: under 16 ms each, one frame at 60 Hz.

#include "DovraneKit/RuleDraft.h"
#include "OffscreenDesktop.h"
#include "settings/pages/KeyboardPage.h"
#include "settings/views/SettingsView.h"
#include "ui/AppWindow.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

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
struct NoHistory final : settings::RunHistory {
    std::vector<std::string> entries() const override { return {}; }
    void clear() override {}
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};
struct NoRecording final : settings::ScreenRecording {
    bool granted() const override { return true; }
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};

/// 200 rules of the user's, of every kind of output, some only in an app.
std::vector<KeyRule> userRules() {
    std::vector<KeyRule> rules;
    for (int i = 0; i < 200; ++i) {
        KeyRule rule;
        rule.id = "user-" + std::to_string(i);
        rule.title = "My rule " + std::to_string(i);
        rule.source = i % 4 == 0 ? "karabiner" : "user";
        rule.from = static_cast<std::uint16_t>(i % 40);
        rule.mandatory = {ModReq::command, ModReq::option};
        switch (i % 4) {
        case 0:
            rule.to = KeyRule::Key{static_cast<std::uint16_t>(i % 30), Mods::leftCommand};
            break;
        case 1:
            rule.to = KeyRule::OpenApp{"com.apple.TextEdit"};
            break;
        case 2:
            rule.to = KeyRule::Shell{"open ~/Notes/" + std::to_string(i)};
            break;
        default:
            rule.to = KeyRule::Builtin{KeyAction::showDesktop};
            rule.onlyIn = {AppPattern::exact("com.apple.finder")};
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

struct NoWorkspace final : settings::Workspace {
    std::vector<settings::RunningApp> runningApps() const override { return {}; }
    std::optional<std::string> appPath(const std::string&) const override { return std::nullopt; }
    std::string displayName(const std::string& path) const override { return path; }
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

struct Bench {
    bench::OffscreenDesktop desktop{{{0, 0, 1440, 900}}};
    ui::Toolkit toolkit{desktop};
    HeldPrefs prefs;
    NoUpdater updater;
    NoHistory history;
    NoRecording recording;
    settings::KeyboardServices keyboard;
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
                                    behindNotch,
                                    {},
                                    &keyboard};

    Bench() {
        bench::offscreenApplication("KeyboardPageBench");
        prefs.record.enabled.insert(Module::keyboard);
        prefs.record.keyboard.layout = KeyboardLayout::pcStyle;
        prefs.record.keyboard.userRules = userRules();
        keyboard.trusted = [] { return true; };
        keyboard.running = [] { return true; };
        keyboard.needsApproval = [] { return false; };
        keyboard.helperTrusted = [] { return true; };
        keyboard.observe = [](std::function<void()>) { return std::shared_ptr<void>(); };
        keyboard.displayName = [](std::string_view id) -> std::optional<std::string> {
            if (id == "com.apple.TextEdit")
                return "TextEdit.app";
            return std::nullopt;
        };
        keyboard.runningApps = [] { return std::vector<settings::RegularApp>{}; };
    }

    std::unique_ptr<ui::AppWindow> window(settings::SettingsView*& view) {
        auto made = std::make_unique<ui::AppWindow>(toolkit, "Dovrane Settings", true);
        view = new settings::SettingsView(toolkit.palette, [this](settings::SettingsTab tab) {
            if (tab != settings::SettingsTab::keyboard)
                return std::unique_ptr<QWidget>();
            return std::unique_ptr<QWidget>(new settings::KeyboardPage(toolkit, services));
        });
        made->setContent(view, true);
        made->makeKeyAndOrderFront();
        return made;
    }
};

Bench& shared() {
    static Bench b;
    return b;
}

void BM_KeyboardPageOnSelectingItsTab(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    benchmark::DoNotOptimize(window->picture());
    for (auto _ : state) {
        view->setTab(settings::SettingsTab::keyboard);
        benchmark::DoNotOptimize(window->picture());
        state.PauseTiming();
        view->setTab(settings::SettingsTab::general);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyboardPageOnSelectingItsTab)->Unit(benchmark::kMillisecond);

void BM_KeyboardPageSearchKeystroke(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    view->setTab(settings::SettingsTab::keyboard);
    auto* page = static_cast<settings::KeyboardPage*>(view->page());
    const std::string typed[] = {"m", "my", "my r", "my", "w"};
    std::size_t next = 0;
    for (auto _ : state) {
        page->setQuery(typed[next++ % std::size(typed)]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(window->picture());
    }
}
BENCHMARK(BM_KeyboardPageSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
