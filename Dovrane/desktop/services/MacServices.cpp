/*
 * Puts the system's logging, app control, network, Accessibility and preferences behind the
 * program's service classes. Most of them forward straight to a system call; the settings class is
 * the one with state. There a change waits in a pending list, moves as a batch to a serial writer
 * queue at the next main-loop turn, and stays in a second list until it is known to be written.
 * Reads look through both lists before the stored defaults, so a caller sees its own change at
 * once.
 */
#include "desktop/MacServices.h"

#include "DovraneKit/KeysBridge.h"
#include "mac/Application.h"
#include "mac/Dispatch.h"
#include "mac/UserDefaults.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <unistd.h>

namespace dovrane::desktop {

namespace {

constexpr std::string_view subsystem = "uk.co.kestovan.dovrane";

/// The categories, in the order of `Area`.
constexpr std::array<std::string_view, 10> categories = {"app",     "modules", "prefs", "keyboard",
                                                         "windows", "taskbar", "tray",  "switcher",
                                                         "start",   "settings"};

// The index sequence expands to one logger for each category at the same position, so the array
// needs no default-constructed loggers.
template <std::size_t... I>
std::array<mac::Logger, sizeof...(I)> makeLoggers(std::index_sequence<I...>) {
    return {mac::Logger(std::string(subsystem), std::string(categories[I]))...};
}

} // namespace

MacLogs::MacLogs()
    : loggers_(makeLoggers(std::make_index_sequence<categories.size()>())) {}

void MacLogs::log(Area area, std::string_view line) const {
    // The enum value is the index, unchecked, so a new area needs its category at the same
    // position in the table.
    loggers_[static_cast<std::size_t>(area)].log(line);
}

std::vector<mac::NSRunningApplication> MacApps::running() const {
    return mac::NSWorkspace::runningApplications();
}

std::vector<mac::NSRunningApplication>
MacApps::withBundleIdentifier(std::string_view bundleID) const {
    return mac::NSRunningApplication::runningApplications(bundleID);
}

std::optional<mac::NSRunningApplication> MacApps::withPid(mac::pid_t pid) const {
    return mac::NSRunningApplication::withProcessIdentifier(pid);
}

std::optional<mac::NSRunningApplication> MacApps::frontmost() const {
    return mac::NSWorkspace::frontmostApplication();
}

// False covers both a process that is gone, or isn't known as an app, and a refused activation.
bool MacApps::activate(mac::pid_t pid) const {
    const auto app = mac::NSRunningApplication::withProcessIdentifier(pid);
    return app && app->activate();
}

std::uint64_t MacApps::observe(std::string_view name, Handler handler) const {
    return mac::NSWorkspace::addObserver(name, std::move(handler));
}

void MacApps::stopObserving(std::uint64_t token) const {
    mac::NSWorkspace::removeObserver(token);
}

void MacApps::openURL(std::string_view url) const {
    mac::NSWorkspace::openURL(url);
}

void MacApps::reveal(const std::vector<std::string>& paths) const {
    mac::NSWorkspace::activateFileViewerSelecting(paths);
}

mac::pid_t MacApps::ownPid() const {
    return static_cast<mac::pid_t>(::getpid());
}

bool MacApps::activateOwn() const {
    return mac::activateApp();
}

void MacApps::runAsAccessory() const {
    mac::setAppActivationPolicy(mac::ActivationPolicy::accessory);
}

void MacNetwork::send(const mac::URLRequest& request) const {
    mac::sendRequest(request);
}

bool MacWindowsAX::trusted() const {
    return mac::AXIsProcessTrusted();
}

void MacWindowsAX::promptForTrust() const {
    mac::AXIsProcessTrustedWithOptions(true);
}

mac::AXUIElement MacWindowsAX::application(mac::pid_t pid) const {
    return mac::AXUIElementCreateApplication(pid);
}

mac::AXUIElement MacWindowsAX::systemWide() const {
    return mac::AXUIElementCreateSystemWide();
}

mac::AXError MacWindowsAX::copyAttribute(const mac::AXUIElement& element,
                                         std::string_view attribute, mac::AXValue& value) const {
    return mac::AXUIElementCopyAttributeValue(element, attribute, value);
}

mac::AXError MacWindowsAX::setAttribute(const mac::AXUIElement& element, std::string_view attribute,
                                        mac::AXValue value) const {
    return mac::AXUIElementSetAttributeValue(element, attribute, std::move(value));
}

mac::AXError MacWindowsAX::perform(const mac::AXUIElement& element, std::string_view action) const {
    return mac::AXUIElementPerformAction(element, action);
}

mac::AXError MacWindowsAX::pidOf(const mac::AXUIElement& element, mac::pid_t& pid) const {
    return mac::AXUIElementGetPid(element, pid);
}

void MacWindowsAX::setMessagingTimeout(const mac::AXUIElement& element, float seconds) const {
    mac::AXUIElementSetMessagingTimeout(element, seconds);
}

mac::AXError MacWindowsAX::createObserver(mac::pid_t pid, mac::AXObserverCallback callback,
                                          mac::AXObserverRef& observer) const {
    return mac::AXObserverCreate(pid, std::move(callback), observer);
}

mac::AXError MacWindowsAX::addNotification(const mac::AXObserverRef& observer,
                                           const mac::AXUIElement& element,
                                           std::string_view name) const {
    return mac::AXObserverAddNotification(observer, element, name);
}

mac::CFRunLoopSourceRef MacWindowsAX::observerSource(const mac::AXObserverRef& observer) const {
    return mac::AXObserverGetRunLoopSource(observer);
}

// Blocks sent to other queues hold a weak reference to this shared cell instead of the object, so
// they can tell whether the owner still exists.
MacSettings::MacSettings()
    : defaults_(std::string(KeysBridge::appID))
    , writer_(mac::makeSerialQueue("uk.co.kestovan.dovrane.defaults"))
    , self_(std::make_shared<MacSettings*>(this)) {}

// The cell is cleared first, so a block still waiting on the main queue finds no owner. The last
// changes are then handed over and waited for, and none is lost on exit.
MacSettings::~MacSettings() {
    *self_ = nullptr;
    finishWrites();
}

// Pending changes are newer than any batch being written, so they are searched first, each list
// from its end. A null pointer means the key has no unwritten change, while a pointer to an empty
// optional means it was removed. The pointer is good only until either list changes.
const std::optional<PlistValue>* MacSettings::changeOf(std::string_view key) const {
    // The latest write of the key wins.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        if (it->first == key)
            return &it->second;
    for (auto batch = writing_.rbegin(); batch != writing_.rend(); ++batch)
        for (auto it = (*batch)->rbegin(); it != (*batch)->rend(); ++it)
            if (it->first == key)
                return &it->second;
    return nullptr;
}

std::optional<PlistValue> MacSettings::object(std::string_view key) const {
    if (const std::optional<PlistValue>* changed = changeOf(key))
        return *changed;
    return defaults_.object(key);
}

void MacSettings::set(std::string_view key, PlistValue value) {
    change(key, std::move(value));
}

void MacSettings::remove(std::string_view key) {
    change(key, std::nullopt);
}

void MacSettings::change(std::string_view key, std::optional<PlistValue> value) {
    // Without a main loop (a tool, a test without one) there is no turn to
    // wait for.
    const bool queued = QCoreApplication::instance() &&
                        QThread::currentThread() == QCoreApplication::instance()->thread();
    // Changes of one turn gather here. Three calls to set in a row end as one write and one
    // notice, not three.
    pending_.emplace_back(std::string(key), std::move(value));
    if (!queued) {
        // Nor a main queue to hear from the writer: written here and now.
        const Changes changes = std::exchange(pending_, {});
        // The new change is already out of the pending list, so this waits only for older batches.
        // Writing before they finish would let an older value of the same key land on top of the
        // new one.
        finishWrites();
        mac::preferences::setMultiple(changes, KeysBridge::appID);
        mac::UserDefaults::didChange()();
        return;
    }
    // Only the change that makes the list non-empty schedules a flush; later ones ride along with
    // it. If something else flushes earlier, the scheduled call finds nothing and returns.
    if (pending_.size() == 1)
        mac::mainQueue().async([self = std::weak_ptr<MacSettings*>(self_)] {
            if (const auto owner = self.lock(); owner && *owner)
                (*owner)->flush();
        });
}

void MacSettings::synchronize() {
    finishWrites();
}

// With nothing left to write, the callback runs at once, inside this call. Otherwise it runs on
// the main queue, after the notices of the batches before it, because each batch queues its notice
// there before the writer reaches this block.
void MacSettings::whenWritten(std::function<void()> then) {
    flush();
    if (writing_.empty()) {
        then();
        return;
    }
    // The writer's queue is serial: what it was handed is in the file by
    // the time it comes to this block.
    writer_->async([then = std::move(then)] { mac::mainQueue().async(then); });
}

void MacSettings::flush() const {
    if (pending_.empty())
        return;
    // The batch enters the writing list before the writer gets it, so a read in between still
    // finds its values.
    auto changes = std::make_shared<const Changes>(std::exchange(pending_, {}));
    writing_.push_back(changes);
    // The writer holds the changes, not the owner: a write handed over is
    // made even when the owner is gone by then; only the notice needs it.
    writer_->async([changes, self = std::weak_ptr<MacSettings*>(self_)] {
        mac::preferences::setMultiple(*changes, KeysBridge::appID);
        mac::mainQueue().async([changes, self] {
            const auto owner = self.lock();
            if (!owner || !*owner)
                return;
            auto& writing = (*owner)->writing_;
            // The batch is looked up by pointer identity, not by content. If a blocking wait has
            // already cleared the list, the batch isn't found and no second notice goes out.
            if (const auto at = std::ranges::find(writing, changes); at != writing.end()) {
                writing.erase(at);
                mac::UserDefaults::didChange()();
            }
        });
    });
}

void MacSettings::finishWrites() const {
    flush();
    if (writing_.empty())
        return;
    // The queue is serial, so an empty block run synchronously returns once all earlier batches
    // are written. Calling this from the writer's own queue would deadlock.
    writer_->sync([] {});
    writing_.clear();
    // One notice covers all the batches just cleared; their own queued blocks will find nothing to
    // announce.
    mac::UserDefaults::didChange()();
}

std::shared_ptr<void> MacSettings::observe(std::function<void()> handler) {
    return std::make_shared<mac::Subscription>(
        mac::UserDefaults::didChange().subscribe(std::move(handler)));
}

bool MacSettings::boolForKey(std::string_view key) const {
    // The conversion to bool is left to the defaults object, which knows only what was written. An
    // unwritten change of this key is therefore written first, which blocks; changes to other keys
    // don't cause the wait.
    if (changeOf(key))
        finishWrites();
    return defaults_.boolForKey(key);
}

std::optional<std::string> MacSettings::stringForKey(std::string_view key) const {
    if (changeOf(key))
        finishWrites();
    return defaults_.stringForKey(key);
}

// Unwritten changes are laid over the stored values from oldest to newest. If a batch being
// written sets a key to 1 and a pending change removes it, the key is absent from the result.
PlistMap MacSettings::dictionary() const {
    PlistMap values = defaults_.dictionaryRepresentation();
    const auto apply = [&](const Changes& changes) {
        for (const auto& [key, value] : changes)
            if (value)
                values.insert_or_assign(key, *value);
            else
                values.erase(key);
    };
    for (const auto& changes : writing_)
        apply(*changes);
    apply(pending_);
    return values;
}

std::shared_ptr<MacServices> ownServices() {
    return std::make_shared<MacServices>();
}

} // namespace dovrane::desktop
