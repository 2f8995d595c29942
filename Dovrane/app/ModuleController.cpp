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

} // namespace dovrane::app
