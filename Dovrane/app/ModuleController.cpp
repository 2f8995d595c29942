#include "ModuleController.h"

namespace dovrane::app {

ModuleController* ModuleRegistry::controller(Module module) {
    if (!table_)
        table_ = outside_.build();
    for (const auto& [m, controller] : *table_)
        if (m == module)
            return controller;
    return nullptr;
}

void ModuleRegistry::stop(Module module) {
    if (ModuleController* c = controller(module)) {
        c->stop();
        outside_.log("stopped " + std::string(rawValue(module)));
    }
}

void ModuleRegistry::start(Module module) {
    if (ModuleController* c = controller(module)) {
        c->start();
        outside_.log("started " + std::string(rawValue(module)));
    }
}

void ModuleRegistry::reconcile() {
    if (quitting_)
        return;
    const EnumSet<Module> wanted = modulesToRun(outside_.prefs(), outside_.trusted());
    if (!std::exchange(leftoverChecked_, true) && !wanted.contains(Module::keyboard))
        outside_.stopLeftover();
    const EnumSet<Module> running = running_;
    running.forEach([&](Module m) {
        if (!wanted.contains(m))
            stop(m);
    });
    wanted.forEach([&](Module m) {
        if (!running.contains(m))
            start(m);
    });
    running_ = wanted;
}

void ModuleRegistry::stopAll() {
    running_.forEach([&](Module m) { stop(m); });
    running_ = {};
}

void ModuleRegistry::stopAllForQuit(std::function<void(std::function<void()>)> nextTurn,
                                    std::function<void()> done) {
    quitting_ = true;
    stopNextForQuit(std::move(nextTurn), std::move(done));
}

// Each module's stop can take tens of milliseconds (the menu bar's items put
// back, the windows module's settings); one per turn keeps the main thread
// answering the pointer while the quit goes on.
void ModuleRegistry::stopNextForQuit(std::function<void(std::function<void()>)> nextTurn,
                                     std::function<void()> done) {
    std::optional<Module> first;
    running_.forEach([&](Module m) {
        if (!first)
            first = m;
    });
    if (!first) {
        done();
        return;
    }
    // Taken out before its stop: the process's last `stopAll`, should the
    // quit be cut short, stops only what is left.
    running_.erase(*first);
    stop(*first);
    auto next = nextTurn;
    next([this, nextTurn = std::move(nextTurn), done = std::move(done)]() mutable {
        stopNextForQuit(std::move(nextTurn), std::move(done));
    });
}

} // namespace dovrane::app
