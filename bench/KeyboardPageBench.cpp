// The Keyboard page, offscreen, with the built-in rules and 200 of the
// user's own: the page made on selecting its tab (laid out and drawn
// once), and one keystroke in its search field (the rule list built again
// and drawn), with the page drawn again unchanged as the baseline of the
// run. Goal: under 16 ms each, one frame at 60 Hz.

#include "DovraneKit/RuleDraft.h"
#include "SettingsStandIns.h"
#include "settings/pages/KeyboardPage.h"

#include <QLineEdit>
#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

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

struct Bench {
    bench::OffscreenDesktop desktop{{{0, 0, 1440, 900}}};
    ui::Toolkit toolkit{desktop};
    bench::StandInPages pages;
    settings::KeyboardServices keyboard;

    Bench() {
        bench::offscreenApplication("KeyboardPageBench");
        pages.recording.allowed = true;
        pages.services.keyboard = &keyboard;
        Prefs& prefs = pages.prefs.record;
        prefs.enabled.insert(Module::keyboard);
        prefs.keyboard.layout = KeyboardLayout::pcStyle;
        prefs.keyboard.userRules = userRules();
        keyboard.trusted = [] { return true; };
        keyboard.running = [] { return true; };
        keyboard.needsApproval = [] { return false; };
        keyboard.helperTrusted = [] { return true; };
        keyboard.observe = [](std::function<void()>) { return std::shared_ptr<void>(); };
        pages.workspace.installed["com.apple.TextEdit"] = "/Applications/TextEdit.app";
    }

    std::unique_ptr<ui::AppWindow> window(settings::SettingsView*& view) {
        return bench::settingsWindow(
            toolkit,
            [this](settings::SettingsTab tab) {
                if (tab != settings::SettingsTab::keyboard)
                    return std::unique_ptr<QWidget>();
                return std::unique_ptr<QWidget>(
                    new settings::KeyboardPage(toolkit, pages.services));
            },
            view);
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
    for (auto _ : state)
        bench::switchFromGeneral(state, *window, *view, settings::SettingsTab::keyboard);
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
        bench::deliverPosted();
        benchmark::DoNotOptimize(window->picture());
    }
}
BENCHMARK(BM_KeyboardPageSearchKeystroke)->Unit(benchmark::kMillisecond);

/// The baseline of the same run: the window on the page drawn again,
/// nothing changed.
void BM_KeyboardPageRedraw(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    view->setTab(settings::SettingsTab::keyboard);
    bench::deliverPosted();
    for (auto _ : state)
        benchmark::DoNotOptimize(window->picture());
}
BENCHMARK(BM_KeyboardPageRedraw)->Unit(benchmark::kMillisecond);

} // namespace
