// Other apps as the window model meets them: hiding and showing, scripted
// Accessibility trouble (slow apps, apps that never answer, registrations
// refused for a while, notifications not supported) and processes that die
// without a word.

#include "sim/world/WorldVerbs_p.h"

namespace sim {

// Changes the state of simulated apps by two routes: handlers in the verb table, and public
// `World` methods for C++ callers. For hiding and vanishing, both share the `Locked` helpers,
// which need the mutex held and answer false for an unknown pid. Verb handlers run under the
// default `Locking::world`, so they call the helpers directly; the public methods lock first, then
// flush so that collected notices go out once the mutex is released.
bool World::Private::setHiddenLocked(pid_t pid, bool hidden) {
    AppState* a = appState(pid);
    if (!a)
        return false;
    // True means the app exists, not that anything changed: hiding a hidden app queues no second
    // notice.
    if (a->app.hidden == hidden)
        return true;
    a->app.hidden = hidden;
    for (WindowNumber n : windowsOf(pid))
        updateOnScreen(windows.at(n));
    workspaceNotice(hidden ? "didHide" : "didUnhide", pid);
    return true;
}

bool World::Private::vanishLocked(pid_t pid) {
    if (!appState(pid))
        return false;
    // `windowsOf` returns its own vector, so erasing from `windows` and `order` leaves this loop's
    // range intact.
    for (WindowNumber n : windowsOf(pid)) {
        windows.erase(n);
        std::erase(order, n);
    }
    apps.erase(pid);
    std::erase(launchOrder, pid);
    std::erase_if(observers, [&](const auto& entry) { return entry.second.pid == pid; });
    // No other app is activated in its place, and no workspace notice is queued.
    if (frontmost == pid)
        frontmost = 0;
    return true;
}

void addWindowVerbs(VerbTable& verbs) {
    verbs.add("hide", [](Verb& v) { return v.d->setHiddenLocked(v.pid(), true); });
    verbs.add("unhide", [](Verb& v) { return v.d->setHiddenLocked(v.pid(), false); });
    verbs.add("vanish", [](Verb& v) { return v.d->vanishLocked(v.pid()); });
    verbs.add("ax.script", [](Verb& v) {
        // {"pid", "responseDelay" (null: never answers), "refusals", "unsupported"}
        AppState* a = v.d->appState(v.pid());
        if (!a)
            return false;
        // Absent keeps the old delay, 0.5 stores 0.5, and null or any other non-number stores
        // -1.0.
        if (v.has("responseDelay"))
            a->app.responseDelay = v.args.at("responseDelay").is_number()
                                       ? v.args.at("responseDelay").get<double>()
                                       : -1.0;
        a->app.axRefusals = v.get("refusals", a->app.axRefusals);
        if (v.has("unsupported"))
            a->app.unsupportedNotifications =
                v.args.at("unsupported").get<std::vector<std::string>>();
        return true;
    });
    verbs.add("process.alive", [](Verb& v) { return v.d->appState(v.pid()) != nullptr; });
}

bool World::setHidden(pid_t pid, bool hidden) {
    std::unique_lock lock(d->mutex);
    const bool result = d->setHiddenLocked(pid, hidden);
    d->flush(lock);
    return result;
}

bool World::scriptAccessibility(pid_t pid, double responseDelay, int refusals,
                                std::vector<std::string> unsupported) {
    std::lock_guard lock(d->mutex);
    AppState* a = d->appState(pid);
    if (!a)
        return false;
    // Unlike "ax.script", which keeps settings left out of the call, this replaces all three.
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
