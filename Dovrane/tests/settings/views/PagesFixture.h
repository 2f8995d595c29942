#pragma once

// The settings pages' services as fakes, and a fixture that makes pages
// over them and reads their controls and texts back; the fixtures of the
// Keyboard and Taskbar pages add their own services to it.

#include "../../ui/FakeDesktop.h"
#include "FakeWorkspace.h"
#include "settings/pages/PageServices.h"
#include "settings/pages/Pages.h"
#include "ui/Accessible.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <list>
#include <map>

namespace dovrane::settings::pagetests {

/// Observers of a fake, told after each change.
class Observers {
public:
    std::shared_ptr<void> add(std::function<void()> handler) {
        auto entry = std::make_shared<std::function<void()>>(std::move(handler));
        entries_.push_back(entry);
        return entry;
    }
    void tell() {
        for (const auto& weak : std::vector(entries_.begin(), entries_.end()))
            if (auto entry = weak.lock())
                (*entry)();
    }

private:
    std::list<std::weak_ptr<std::function<void()>>> entries_;
};

/// The settings record; each save is kept, in order.
struct FakePrefs final : prefs::PrefsAccess {
    Prefs record = Prefs::fresh();
    int saves = 0;
    std::vector<Prefs> saved;
    Observers observers;
    const Prefs& prefs() const override { return record; }
    void set(Prefs p) override {
        if (p == record)
            return;
        record = std::move(p);
        ++saves;
        saved.push_back(record);
        observers.tell();
    }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return observers.add(std::move(handler));
    }
    /// A change made elsewhere (the menu-bar icon's menu).
    void changeElsewhere(const std::function<void(Prefs&)>& change) {
        change(record);
        observers.tell();
    }
};

struct FakeUpdater final : UpdaterAccess {
    bool automatic = true;
    std::vector<bool> sets;
    int checks = 0;
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override {
        automatic = on;
        sets.push_back(on);
    }
    void checkNow() override { ++checks; }
};

struct FakeHistory final : RunHistory {
    /// None: the key is absent; a value that is no list of strings reads as
    /// none too, which the services turn into an empty list.
    std::optional<std::vector<std::string>> stored;
    Observers observers;
    std::vector<std::string> entries() const override {
        return stored.value_or(std::vector<std::string>{});
    }
    void clear() override {
        stored.reset();
        observers.tell();
    }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return observers.add(std::move(handler));
    }
    /// The Run box records a command.
    void record(const std::string& command) {
        stored = stored.value_or(std::vector<std::string>{});
        stored->push_back(command);
        observers.tell();
    }
};

struct FakeRecording final : ScreenRecording {
    bool on = true;
    Observers observers;
    bool granted() const override { return on; }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return observers.add(std::move(handler));
    }
};

/// Other apps' settings as a test sets them, and the URLs it opened.
struct FakeApps final : OtherApps {
    std::map<std::string, PlistMap, std::less<>> domains;
    mutable std::vector<std::string> exported;
    mutable std::vector<std::string> opened;
    std::string localeIdentifier = "en_GB";
    std::optional<PlistMap> exportDefaults(std::string_view domain) const override {
        exported.emplace_back(domain);
        const auto found = domains.find(domain);
        return found == domains.end() ? std::nullopt : std::optional(found->second);
    }
    std::string locale() const override { return localeIdentifier; }
    void openURL(std::string_view url) const override { opened.emplace_back(url); }
};

/// A module's published value as a test sets it.
template <class T>
struct FakeWatched final : Watched<T> {
    explicit FakeWatched(T initial)
        : current(std::move(initial)) {}
    T current;
    Observers observers;
    T value() const override { return current; }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return observers.add(std::move(handler));
    }
    void set(T next) {
        current = std::move(next);
        observers.tell();
    }
};

class SettingsPages : public ::testing::Test {
protected:
    ui::testing::FakeDesktop desktop;
    FakePrefs prefs;
    FakeUpdater updater;
    FakeHistory history;
    FakeRecording recording;
    std::vector<SettingsTab> selected;
    int setupShown = 0;
    std::optional<std::string> version = "1.4";
    testing::FakeWorkspace workspace;
    FakeApps apps;
    FakeWatched<bool> greenButtonRefused{false};
    FakeWatched<std::vector<std::string>> behindNotch{{}};
    PageServices services{prefs,
                          updater,
                          history,
                          recording,
                          [this] { ++setupShown; },
                          [this](SettingsTab tab) { selected.push_back(tab); },
                          [this] { return version; },
                          workspace,
                          apps,
                          greenButtonRefused,
                          behindNotch};

    std::unique_ptr<QWidget> page(SettingsTab tab) {
        return makePage(tab, desktop.toolkit, services);
    }

    static std::optional<ui::ControlInfo> control(const QWidget& page, const std::string& title) {
        for (const ui::ControlInfo& info : ui::controlsOf(page))
            if (info.title == title)
                return info;
        return std::nullopt;
    }
    static std::vector<ui::ControlInfo> controls(const QWidget& root) {
        return ui::controlsOf(root);
    }
    static std::string valueOf(const QWidget& page, const std::string& title) {
        const auto info = control(page, title);
        return info ? info->value : "(none)";
    }
    static bool enabled(const QWidget& page, const std::string& title) {
        const auto info = control(page, title);
        return info && info->enabled;
    }
    /// Whether some shown text of the page reads `text`.
    static bool shows(const QWidget& page, const std::string& text) {
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisibleTo(&page) && label->text().toStdString() == text)
                return true;
        return false;
    }
    /// The first shown text of the page that starts with `start`.
    static std::string shownStartingWith(const QWidget& page, const std::string& start) {
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisibleTo(&page) && label->text().toStdString().starts_with(start))
                return label->text().toStdString();
        return "(none)";
    }
};

} // namespace dovrane::settings::pagetests
