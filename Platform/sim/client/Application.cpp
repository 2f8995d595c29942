/*
 * Passes the process's activation requests and questions to the simulated world as verbs and turns
 * the answers into plain values. The world holds the state and nothing is cached here, so a read
 * is a fresh call.
 */
#include "mac/Application.h"

#include "sim/client/Link.h"

#include <unistd.h>

namespace mac {

NSApplication::NSApplication() {
    // Saying hello again is harmless: the world lists a process once.
    sim::callOrNone("hello", sim::helloArguments());
}

NSApplication& NSApplication::shared() {
    static NSApplication application;
    return application;
}

namespace {

// Indexed by the ActivationPolicy value and searched the other way in activationPolicy, so the
// order must match the enum.
constexpr const char* policyNames[] = {"regular", "accessory", "prohibited"};

} // namespace

bool NSApplication::setActivationPolicy(ActivationPolicy policy) {
    return sim::callOrNone("app.policy",
                           sim::Json{{"policy", policyNames[static_cast<int>(policy)]}})
        .has_value();
}

ActivationPolicy NSApplication::activationPolicy() const {
    const auto answer = sim::callOrNone("app.policy", sim::Json::object());
    const std::string name = answer ? answer->value("policy", "") : "";
    // "accessory" matches at index 1; no answer or an unknown name falls through to regular.
    for (int i = 0; i < 3; ++i)
        if (name == policyNames[i])
            return static_cast<ActivationPolicy>(i);
    return ActivationPolicy::regular;
}

void NSApplication::activate() {
    sim::callOrNone("activate", sim::Json{{"pid", getpid()}});
}

bool NSApplication::isActive() const {
    const auto front = sim::callOrNone("frontmost", sim::Json::object());
    return front && front->is_object() && front->value("pid", 0) == getpid();
}

bool setAppActivationPolicy(ActivationPolicy policy) {
    return NSApplication::shared().setActivationPolicy(policy);
}

// True only if the world names this process as frontmost right after the request.
bool activateApp() {
    NSApplication::shared().activate();
    return NSApplication::shared().isActive();
}

} // namespace mac
