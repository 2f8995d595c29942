/*
 * Answers icons and names from two maps, one by app and one by file, and fills them on demand. A
 * miss passes through ask() into a queue shared with a single background job, which looks faces up
 * in batches and posts each batch to the main thread; there arrived() stores it and tells the
 * handler. Without both runners, the lookup happens inside the call. The maps and the set of open
 * questions belong to the main thread, and only the shared part is touched by the job.
 */
#include "taskbar/AppFaces.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

namespace dovrane::taskbar {

/// What the background job shares with the main thread: the lookups not
/// started yet, the workspace calls, and the owner while it lives (read and
/// cleared on the main thread only).
struct AppFaces::Shared {
    // Guards `waiting` and `jobRunning`. The workspace calls below need no lock: they are set
    // before a job can start and only called after that.
    std::mutex mutex;
    std::deque<Lookup> waiting;
    bool jobRunning = false;
    std::atomic<bool> ended{false};
    AppFaces* owner = nullptr;
    std::function<std::optional<std::string>(const std::string&)> appLocation;
    std::function<std::optional<taskbar::AppIcon>(const std::string&)> iconForFile;
    std::function<std::optional<taskbar::AppIcon>(std::int32_t)> runningAppIcon;
    std::function<std::string(const std::optional<std::string>&, std::optional<std::int32_t>)>
        appDisplayName;
    std::function<void(std::function<void()>)> onMain;

    // Fills in the lookup itself and touches no other shared state but the workspace calls, so it
    // runs without the lock on either thread.
    void lookUp(Lookup& lookup) const {
        if (lookup.kind == Lookup::Kind::file) {
            lookup.icon = iconForFile(lookup.path);
            return;
        }
        if (lookup.bundleID) {
            // The running process is asked only when the app has no known location, not when its
            // location yields no icon.
            if (const auto location = appLocation(*lookup.bundleID))
                lookup.icon = iconForFile(*location);
            else if (lookup.pid)
                lookup.icon = runningAppIcon(*lookup.pid);
        } else if (lookup.pid) {
            lookup.icon = runningAppIcon(*lookup.pid);
        }
        lookup.name = appDisplayName(lookup.bundleID, lookup.pid);
    }
};

namespace {

std::string askedKey(const AppFaces::Lookup& lookup) {
    // The prefix keeps paths apart from app keys, which share the same set. Apps take their key
    // from Key instead.
    return lookup.kind == AppFaces::Lookup::Kind::file ? "file:" + lookup.path : "";
}

/// How long the background job works before it hands what it found to the
/// main thread: long enough that the bars redraw a few times a second at
/// most, short enough that the first icons come at once.
constexpr auto batchTime = std::chrono::milliseconds(40);

} // namespace

AppFaces::AppFaces(Seam seam)
    : seam_(std::move(seam))
    , shared_(std::make_shared<Shared>()) {
    // The calls are copied into the shared part, so a job still running after the owner's end has
    // its own.
    shared_->owner = this;
    shared_->appLocation = seam_.appLocation;
    shared_->iconForFile = seam_.iconForFile;
    shared_->runningAppIcon = seam_.runningAppIcon;
    shared_->appDisplayName = seam_.appDisplayName;
    shared_->onMain = seam_.onMain;
}

AppFaces::~AppFaces() {
    // A batch already posted to the main thread finds no owner and is dropped. The flag makes the
    // job take no further lookups; one in progress still finishes.
    shared_->owner = nullptr;
    shared_->ended = true;
}

/// The key an app's face is kept under: its bundle identifier, not copied,
/// else its pid.
class AppFaces::Key {
public:
    // Pid 512 without a bundle identifier gives "pid:512"; with neither, the key is empty. The key
    // points into the caller's string, which must outlive it, as the key must outlive its view.
    Key(const std::optional<std::string>& bundleID, std::optional<std::int32_t> pid)
        : bundleID_(bundleID ? &*bundleID : nullptr)
        , pid_(!bundleID && pid ? "pid:" + std::to_string(*pid) : std::string()) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    std::string_view view() const { return bundleID_ ? std::string_view(*bundleID_) : pid_; }

private:
    const std::string* bundleID_;
    std::string pid_;
};

void AppFaces::keep(const Lookup& found) {
    if (found.kind == Lookup::Kind::file) {
        // A file without an icon is not kept, so the next request for it asks again.
        if (found.icon)
            files_.insert_or_assign(found.path, *found.icon);
        return;
    }
    const Key key(found.bundleID, found.pid);
    auto it = apps_.find(key.view());
    if (it == apps_.end())
        it = apps_.emplace(std::string(key.view()), Face{}).first;
    Face& face = it->second;
    // A later lookup that finds no icon leaves the earlier one in place.
    if (found.icon)
        face.icon = found.icon;
    face.name = found.name;
    face.withPid = face.withPid || found.pid.has_value();
}

// The pointer leads into the map, whose entries are replaced in place and not erased, so it stays
// valid while the owner lives. For example, a pinned app first asked without a pid and found
// without an icon is asked once more when a pid comes along; after that `withPid` settles it.
const AppFaces::Face* AppFaces::face(const std::optional<std::string>& bundleID,
                                     std::optional<std::int32_t> pid) {
    const Key key(bundleID, pid);
    if (key.view().empty())
        return nullptr;
    // An app found without an icon is asked again once it runs, when its
    // process may have one; asking again each time would never settle.
    if (const auto it = apps_.find(key.view());
        it != apps_.end() && (it->second.icon || it->second.withPid || !pid))
        return &it->second;
    if (!asked_.contains(key.view()))
        ask({.kind = Lookup::Kind::app, .bundleID = bundleID, .pid = pid});
    // Found now if the lookup ran at once. Otherwise this is none, or the older face without an
    // icon, whose name still serves meanwhile.
    const auto it = apps_.find(key.view());
    return it == apps_.end() ? nullptr : &it->second;
}

void AppFaces::ask(Lookup lookup) {
    if (!seam_.background || !seam_.onMain) {
        shared_->lookUp(lookup);
        keep(lookup);
        return;
    }
    if (lookup.kind == Lookup::Kind::file) {
        if (!asked_.insert(askedKey(lookup)).second)
            return;
    } else {
        // The pid plays no part when there is a bundle identifier, so a second question about the
        // same app waits until the first is answered.
        const Key key(lookup.bundleID, lookup.pid);
        if (asked_.contains(key.view()))
            return;
        asked_.emplace(key.view());
    }
    {
        // Queueing and checking the flag share one lock with the job's exit: either the running
        // job sees this lookup, or it has already cleared the flag and a new job starts here.
        std::lock_guard lock(shared_->mutex);
        shared_->waiting.push_back(std::move(lookup));
        if (shared_->jobRunning)
            return;
        shared_->jobRunning = true;
    }
    // The job holds the shared part, not the owner: it may outlive it.
    seam_.background([shared = shared_] {
        for (;;) {
            std::vector<Lookup> found;
            const auto started = std::chrono::steady_clock::now();
            for (;;) {
                Lookup next;
                {
                    std::lock_guard lock(shared->mutex);
                    if (shared->waiting.empty() || shared->ended) {
                        // What was found is handed over first; the next pass, with nothing in
                        // hand, ends the job.
                        if (found.empty()) {
                            shared->jobRunning = false;
                            return;
                        }
                        break;
                    }
                    next = std::move(shared->waiting.front());
                    shared->waiting.pop_front();
                }
                // Done outside the lock, so the main thread can queue more while the workspace
                // answers.
                shared->lookUp(next);
                found.push_back(std::move(next));
                // Checked after each lookup, so a batch holds at least one. At 15 ms each, a batch
                // closes after the third, at 45 ms.
                if (std::chrono::steady_clock::now() - started >= batchTime)
                    break;
            }
            // The owner is read on the main thread, where it is also cleared, so it cannot go away
            // between the test and the call.
            shared->onMain([weak = std::weak_ptr<Shared>(shared), found = std::move(found)] {
                if (const auto alive = weak.lock(); alive && alive->owner)
                    alive->owner->arrived(std::move(found));
            });
        }
    });
}

// Each question is closed before the handler runs, so a handler that asks again can start a new
// lookup.
void AppFaces::arrived(std::vector<Lookup> found) {
    ArrivedFaces news;
    for (const Lookup& lookup : found) {
        const bool file = lookup.kind == Lookup::Kind::file;
        if (file) {
            asked_.erase(askedKey(lookup));
        } else if (const auto it = asked_.find(Key(lookup.bundleID, lookup.pid).view());
                   it != asked_.end()) {
            asked_.erase(it);
        }
        keep(lookup);
        if (file) {
            // A file without an icon goes unreported: it is not kept, so a handler asking again
            // would repeat the same lookup endlessly. An app is reported even without an icon, as
            // its name has come.
            if (lookup.icon)
                news.files.insert(lookup.path);
        } else if (lookup.bundleID) {
            news.apps.insert(*lookup.bundleID);
        } else if (lookup.pid) {
            news.pids.insert(*lookup.pid);
        }
    }
    if (arrival_ && !(news.apps.empty() && news.pids.empty() && news.files.empty()))
        arrival_(news);
}

std::optional<taskbar::AppIcon> AppFaces::appIcon(const std::string& bundleID,
                                                  std::optional<std::int32_t> pid) {
    if (const auto it = apps_.find(bundleID); it != apps_.end() && it->second.icon)
        return it->second.icon;
    // Asked outside the bars (the tray, a menu): looked up now, and kept.
    Lookup lookup{.kind = Lookup::Kind::app, .bundleID = bundleID, .pid = pid};
    // Runs on the calling thread and waits for the answer, past the queue and the open questions.
    // An app without an icon is looked up again at every call.
    shared_->lookUp(lookup);
    keep(lookup);
    return lookup.icon;
}

std::optional<taskbar::AppIcon> AppFaces::fileIcon(const std::string& path) {
    if (const auto it = files_.find(path); it != files_.end())
        return it->second;
    ask({.kind = Lookup::Kind::file, .path = path});
    // Succeeds here only when the lookup ran at once; in the background the icon comes with a
    // later batch.
    const auto it = files_.find(path);
    return it == files_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<WindowInfo> AppFaces::windowInfo(const TaskbarButton& button) const {
    const auto* window = std::get_if<TaskbarButton::Window>(&button.kind);
    if (!window)
        return std::nullopt;
    // Searched afresh in the store's current list, so a window that has gone gives none.
    for (const WindowInfo& w : seam_.windows())
        if (w.id == window->id)
            return w;
    return std::nullopt;
}

std::optional<taskbar::AppIcon> AppFaces::buttonIcon(const TaskbarButton& button) {
    const auto info = windowInfo(button);
    const auto pid = info ? std::optional<std::int32_t>(info->pid) : std::nullopt;
    // With neither an identifier nor a process there is nothing to look up. A button that is not a
    // window has no pid and is asked by identifier alone.
    if (!button.bundleID && !pid)
        return std::nullopt;
    const Face* found = face(button.bundleID, pid);
    return found ? found->icon : std::nullopt;
}

std::string AppFaces::appName(const TaskbarButton& button) {
    if (std::holds_alternative<TaskbarButton::Window>(button.kind) && !button.title.empty())
        return button.title;
    const auto info = windowInfo(button);
    const auto pid = info ? std::optional<std::int32_t>(info->pid) : std::nullopt;
    const Face* found = face(button.bundleID, pid);
    // Empty until the face arrives.
    return found && found->name ? *found->name : std::string();
}

std::string AppFaces::appName(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind)) {
        // The group's first button lends its process, which can supply an icon when the app has no
        // known location.
        const auto info = group->buttons.empty() ? std::nullopt : windowInfo(group->buttons[0]);
        const Face* found =
            face(group->bundleID, info ? std::optional<std::int32_t>(info->pid) : std::nullopt);
        return found && found->name ? *found->name : std::string();
    }
    const TaskbarButton& first = std::get<BarItem::Single>(item.kind).button;
    return appName(first);
}

} // namespace dovrane::taskbar
