// Other apps as the window model meets them: hiding and showing, scripted
// Accessibility trouble (slow apps, apps that never answer, registrations
// refused for a while, notifications not supported) and processes that die
// without a word.

#include "sim/World_p.h"

namespace sim {

// Callers hold `mutex`, as setHidden does. False means an unknown pid; asking for the state the
// app is already in succeeds without a second notice.
bool World::Private::setHiddenLocked(pid_t pid, bool hidden) {
    AppState* a = appState(pid);
    if (!a)
        return false;
    if (a->app.hidden == hidden)
        return true;
    a->app.hidden = hidden;
    for (WindowNumber n : windowsOf(pid))
        updateOnScreen(windows.at(n));
    workspaceNotice(hidden ? "didHide" : "didUnhide", pid);
    return true;
}

// Clears each record tied to the pid but sends no workspace notice. If the app was in front,
// `frontmost` falls to 0 and no successor is picked here.
bool World::Private::vanishLocked(pid_t pid) {
    if (!appState(pid))
        return false;
    for (WindowNumber n : windowsOf(pid)) {
        windows.erase(n);
        std::erase(order, n);
    }
    apps.erase(pid);
    std::erase(launchOrder, pid);
    std::erase_if(observers, [&](const auto& entry) { return entry.second.pid == pid; });
    if (frontmost == pid)
        frontmost = 0;
    return true;
}

// An empty optional means the verb is not one of these, while false from hide, vanish or a script
// means the pid is unknown. A missing "pid" reads as 0.
std::optional<Json> World::Private::windowVerb(const std::string& verb, const Json& args) {
    const pid_t pid = args.value("pid", 0);
    if (verb == "hide" || verb == "unhide")
        return setHiddenLocked(pid, verb == "hide");
    if (verb == "vanish")
        return vanishLocked(pid);
    if (verb == "ax.script") {
        // {"pid", "responseDelay" (null: never answers), "refusals", "unsupported"}
        AppState* a = appState(pid);
        if (!a)
            return false;
        // A key left out keeps its setting: {"pid": 7, "responseDelay": null} stores -1.0 and
        // leaves refusals and unsupported names alone.
        if (args.contains("responseDelay"))
            a->app.responseDelay = args.at("responseDelay").is_number()
                                       ? args.at("responseDelay").get<double>()
                                       : -1.0;
        a->app.axRefusals = args.value("refusals", a->app.axRefusals);
        if (args.contains("unsupported"))
            a->app.unsupportedNotifications =
                args.at("unsupported").get<std::vector<std::string>>();
        return true;
    }
    if (verb == "process.alive")
        return appState(pid) != nullptr;
    return std::nullopt;
}

bool World::setHidden(pid_t pid, bool hidden) {
    // A unique_lock, because flush is handed the lock itself.
    std::unique_lock lock(d->mutex);
    const bool result = d->setHiddenLocked(pid, hidden);
    d->flush(lock);
    return result;
}

// Replaces all three settings at once, unlike "ax.script", and raises no notice, so there is
// nothing to flush.
bool World::scriptAccessibility(pid_t pid, double responseDelay, int refusals,
                                std::vector<std::string> unsupported) {
    std::lock_guard lock(d->mutex);
    AppState* a = d->appState(pid);
    if (!a)
        return false;
    a->app.responseDelay = responseDelay;
    a->app.axRefusals = refusals;
    a->app.unsupportedNotifications = std::move(unsupported);
    return true;
}

bool World::vanish(pid_t pid) {
    std::unique_lock lock(d->mutex);
    const bool result = d->vanishLocked(pid);
    d->flush(lock);
    return result;
}

} // namespace sim
