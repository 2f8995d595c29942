/*
 * Joins the settings pages to the rest of the app: small adapters turn the root's stores, modules
 * and services into the interfaces the pages take, and `SettingsPages` owns one set of them. Reads
 * and writes pass straight through to the root's objects. Most change notices instead take a turn
 * of the main queue, so that a page reading a value back in its handler finds the new one. The
 * adapters and closures keep references into the root, which therefore has to outlive the
 * `SettingsPages` made from it.
 */
#include "desktop/SettingsWiring.h"

#include "app/AppRoot.h"
#include "desktop/DefaultsExport.h"
#include "mac/Bundle.h"
#include "mac/FileManager.h"
#include "mac/Locale.h"
#include "mac/OpenPanel.h"
#include "mac/Workspace.h"
#include "settings/FinderExtras.h"

namespace dovrane::desktop {

namespace {

/// A handler run on the main queue, dropped once its owner lets go.
std::shared_ptr<void> later(mac::Queue& queue, std::function<void()> handler,
                            std::function<mac::Subscription(std::function<void()>)> subscribe) {
    // On the heap because a block already queued can outlast the handle; each block holds its own
    // share of the flag and of the handler.
    auto live = std::make_shared<bool>(true);
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    auto token = std::make_shared<mac::Subscription>(subscribe([&queue, live, shared] {
        queue.async([live, shared] {
            // Tested as the block runs, not as it is queued, so a notice still waiting when the
            // handle is released does nothing. The flag is a plain bool without a lock: release
            // the handle on the main thread, where these blocks run.
            if (*live)
                (*shared)();
        });
    }));
    // The deleter frees nothing itself. It clears the flag first, and the subscription ends when
    // the deleter's captured `token` is destroyed with the handle's control block.
    return std::shared_ptr<void>(token.get(), [live, token](void*) { *live = false; });
}

class StorePrefs final : public prefs::PrefsAccess {
public:
    StorePrefs(prefs::PrefsStore& store, mac::Queue& queue)
        : store_(store)
        , queue_(queue) {}
    const Prefs& prefs() const override { return store_.prefs(); }
    // Takes a whole record, so a caller changing one field starts from a copy of `prefs()`.
    void set(Prefs prefs) override { store_.set(std::move(prefs)); }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        // Heard once the new record is stored.
        return std::make_shared<mac::Subscription>(
            store_.sinkLater(queue_, [handler = std::move(handler)](const Prefs&) { handler(); }));
    }

private:
    prefs::PrefsStore& store_;
    mac::Queue& queue_;
};

class Updater final : public settings::UpdaterAccess {
public:
    explicit Updater(app::UpdaterController& updater)
        : updater_(updater) {}
    bool automaticallyChecks() const override { return updater_.automaticallyChecksForUpdates(); }
    void setAutomaticallyChecks(bool on) override { updater_.setAutomaticallyChecksForUpdates(on); }
    void checkNow() override { updater_.checkForUpdates(); }

private:
    app::UpdaterController& updater_;
};

class History final : public settings::RunHistory {
public:
    explicit History(Settings& settings)
        : settings_(settings) {}
    static constexpr std::string_view key = "runHistory";

    // Read afresh from the settings at each call. A missing key and a value that is not an array
    // both give an empty list.
    std::vector<std::string> entries() const override {
        const auto stored = settings_.object(key);
        const auto* list = stored ? stored->asArray() : nullptr;
        if (!list)
            return {};
        // Gathered apart so that one bad entry discards everything: "ls", 3, "top" gives an empty
        // list, not "ls" alone.
        std::vector<std::string> found;
        for (const PlistValue& entry : *list) {
            const std::string* text = entry.asString();
            if (!text)
                return {}; // not a list of strings: no history
            found.push_back(*text);
        }
        return found;
    }
    // Removes the key instead of storing an empty list; `entries()` then takes its missing-key
    // path.
    void clear() override { settings_.remove(key); }
    // The settings report a change to any key, not just this one, so the handler has to read
    // `entries()` again to learn whether the history changed.
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return settings_.observe(std::move(handler));
    }

private:
    Settings& settings_;
};

class Recording final : public settings::ScreenRecording {
public:
    Recording(app::Permission& permission, mac::Queue& queue)
        : permission_(permission)
        , queue_(queue) {}
    bool granted() const override { return permission_.screenRecording(); }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        // The permission tells its observers before it stores the answer.
        return later(queue_, std::move(handler), [this](std::function<void()> heard) {
            // The new value is ignored here; the handler asks `granted()` once the queue has
            // turned. `later` calls this closure before it returns, so the captured `this` is not
            // kept.
            return permission_.sinkScreenRecording(
                [heard = std::move(heard)](const bool&) { heard(); });
        });
    }

private:
    app::Permission& permission_;
    mac::Queue& queue_;
};

class PageApps final : public settings::OtherApps {
public:
    explicit PageApps(const desktop::Apps& apps)
        : apps_(apps) {}
    std::optional<PlistMap> exportDefaults(std::string_view domain) const override {
        return defaultsExport(domain);
    }
    std::string locale() const override { return mac::currentLocaleIdentifier(); }
    void openURL(std::string_view url) const override { apps_.openURL(url); }

private:
    const desktop::Apps& apps_;
};

/// A module's published value, heard on the main queue once it is stored.
template <class T>
class PublishedValue final : public settings::Watched<T> {
public:
    PublishedValue(Published<T>& published, mac::Queue& queue)
        : published_(published)
        , queue_(queue) {}
    // A copy, so a list a page holds does not change under it when the module publishes another.
    T value() const override { return published_.get(); }
    // The handler gets no value and calls `value()`, which may by then be newer than the change
    // that caused the notice.
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return std::make_shared<mac::Subscription>(
            published_.sinkLater(queue_, [handler = std::move(handler)](const T&) { handler(); }));
    }

private:
    Published<T>& published_;
    mac::Queue& queue_;
};

class MacWorkspace final : public settings::Workspace {
public:
    explicit MacWorkspace(const Apps& apps)
        : apps_(apps) {}
    std::vector<settings::RunningApp> runningApps() const override {
        std::vector<settings::RunningApp> found;
        for (const mac::NSRunningApplication& app : apps_.running())
            found.push_back({app.bundleIdentifier, app.localizedName,
                             app.activationPolicy == mac::NSApplicationActivationPolicy::regular});
        return found;
    }
    std::optional<std::string> appPath(const std::string& bundleID) const override {
        return mac::NSWorkspace::urlForApplication(bundleID);
    }
    std::string displayName(const std::string& path) const override {
        return mac::displayNameAtPath(path);
    }
    taskbar::AppIcon icon(const std::string& path) const override {
        const mac::NSWorkspace::NSImage image = mac::NSWorkspace::iconForFile(path);
        return {image.iconName, image.name, image.seed};
    }
    std::optional<std::string> bundleIdentifier(const std::string& path) const override {
        return mac::bundleIdentifierOfBundleAt(path);
    }
    std::optional<std::vector<std::string>>
    openPanel(const settings::OpenPanelRequest& request) override {
        mac::NSOpenPanel panel;
        panel.canChooseFiles = true;
        panel.canChooseDirectories = request.directories;
        // Keeps an app bundle, a folder on disk, a single item that can be chosen as a file.
        // Otherwise the panel would let the user browse inside it.
        panel.treatsFilePackagesAsDirectories = false;
        panel.allowsMultipleSelection = request.multiple;
        panel.directory = request.folder;
        panel.prompt = request.prompt;
        // No value is handed on as it is, while a choice that the filter empties comes back as an
        // empty list: callers can tell the two apart.
        auto chosen = mac::runOpenPanel(panel);
        if (chosen && request.applicationsOnly)
            // Applications only: what the panel would not let be chosen.
            std::erase_if(*chosen, [](const std::string& path) {
                std::string_view trimmed = path;
                // Trimmed only for the test: "/Applications/Foo.app/" is kept, and returned with
                // its slash. The size check leaves "/" as one character, which then fails the
                // ".app" test.
                while (trimmed.size() > 1 && trimmed.ends_with('/'))
                    trimmed.remove_suffix(1);
                return !trimmed.ends_with(".app");
            });
        return chosen;
    }

private:
    const Apps& apps_;
};
/// The Keyboard page's reach over the Mac and the root's keyboard module.
settings::KeyboardServices keyboardServices(app::AppRoot& root) {
    settings::KeyboardServices k;
    // These locals are references, so the closures that capture them by reference bind the root's
    // own objects and stay valid after this function returns.
    app::Permission& permission = root.permission;
    keyboard::KeyboardModule& keys = root.keyboard;
    mac::Queue& queue = root.scheduler.mainQueue();
    k.trusted = [&permission] { return permission.trusted(); };
    k.running = [&keys] { return keys.running.get(); };
    k.needsApproval = [&keys] { return keys.needsApproval.get(); };
    k.helperTrusted = [&keys] { return keys.helperTrusted.get(); };
    k.observe = [&permission, &keys, &queue](std::function<void()> handler) {
        // Each value tells its observers before it stores the new one: the
        // page reads them once the main queue turns.
        std::vector<std::shared_ptr<void>> watches;
        // `handler` is copied, not moved, because the three flags below need it too. Each of the
        // four watches queues its own run, so two values changing together run the handler twice.
        watches.push_back(later(queue, handler, [&permission](std::function<void()> h) {
            return permission.sinkTrusted([h](const bool&) { h(); });
        }));
        for (mac::Published<bool>* flag : {&keys.running, &keys.needsApproval, &keys.helperTrusted})
            watches.push_back(later(queue, handler, [flag](std::function<void()> h) {
                return flag->sink([h](const bool&) { h(); });
            }));
        // One handle for all four watches: releasing it destroys the vector and with it each
        // watch.
        return std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(watches));
    };
    // The home folder as the process knows it, read when the sheet loads.
    k.karabinerSettings = [] {
        return mac::contentsAtPath(mac::NSHomeDirectory() + "/.config/karabiner/karabiner.json");
    };
    k.appBundles.bundleIdentifier = [](const std::string& path) {
        return mac::bundleIdentifierOfBundleAt(path);
    };
    // Read once, as the services are built, unlike the Karabiner path above, which is worked out
    // at each call.
    k.appBundles.home = mac::NSHomeDirectory();
    // Each call makes a separate `FinderExtras` with a serial queue of its own. The five closures
    // share its ownership, so it lives until the last of them is gone.
    k.finder = [&root] {
        settings::FinderExtras::Outside outside = settings::FinderExtras::Outside::system();
        outside.tools = root.scheduler.makeSerialQueue("uk.co.kestovan.dovrane.finder-tools",
                                                       QoS::userInitiated);
        outside.main = &root.scheduler.mainQueue();
        auto extras = std::make_shared<settings::FinderExtras>(
            settings::FinderExtras::Outside::appExtensionID(), std::move(outside));
        return settings::FinderRowsState{
            [extras] { return extras->newMenu(); }, [extras] { return extras->extensions(); },
            [extras](bool on) { extras->setFinderMenu(on); },
            [extras](bool on) { extras->setShowExtensions(on); },
            [extras](std::function<void()> handler) { extras->onChange(std::move(handler)); }};
    };
    return k;
}

} // namespace

// Holds the adapters and the `PageServices` that points at them. It must stay at one address,
// since a copy or move would leave those references on the old object; `SettingsPages` keeps it
// behind a pointer.
struct SettingsPages::Private {
    explicit Private(app::AppRoot& root)
        : prefs(root.prefs, root.scheduler.mainQueue())
        , updater(root.updater)
        , history(root.services.settings)
        , recording(root.permission, root.scheduler.mainQueue())
        , workspace(root.services.apps)
        , apps(root.services.apps)
        , greenButton(root.greenButtonStatus.refused, root.scheduler.mainQueue())
        , behindNotch(root.menuBar.behindNotchNames(), root.scheduler.mainQueue())
        , keyboard(keyboardServices(root))
        , services{prefs,
                   updater,
                   history,
                   recording,
                   [&root] { root.setupSlot.show(); },
                   [&root](settings::SettingsTab tab) { root.settingsNav.setTab(tab); },
                   [] { return mac::Bundle::main().string("CFBundleShortVersionString"); },
                   workspace,
                   apps,
                   greenButton,
                   behindNotch,
                   {},
                   &keyboard} {}

    // Members are initialised in this order, whatever the constructor's list says, so new adapters
    // belong above `services`.
    StorePrefs prefs;
    Updater updater;
    History history;
    Recording recording;
    MacWorkspace workspace;
    PageApps apps;
    PublishedValue<bool> greenButton;
    PublishedValue<std::vector<std::string>> behindNotch;
    settings::KeyboardServices keyboard;
    // Last, so that what it refers to is built before it and destroyed after it.
    settings::PageServices services;
};

SettingsPages::SettingsPages(app::AppRoot& root)
    : d(std::make_unique<Private>(root)) {}

// Defined here, where `Private` is complete, as the `unique_ptr` needs in order to delete it.
SettingsPages::~SettingsPages() = default;

// The same object at each call, valid only while this `SettingsPages` lives.
const settings::PageServices& SettingsPages::services() const {
    return d->services;
}

} // namespace dovrane::desktop
