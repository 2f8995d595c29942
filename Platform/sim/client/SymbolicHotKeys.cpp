/*
 * Reads and switches system hot keys in the simulated world, by their number.
 */
#include "mac/SymbolicHotKeys.h"

#include "sim/client/Link.h"

namespace mac {

bool CGSIsSymbolicHotKeyEnabled(CGSSymbolicHotKey hotKey) {
    const auto answer = sim::callOrNone("hotkey.get", sim::Json{{"id", hotKey}});
    // Only a plain false disables: without a boolean answer the key counts as enabled.
    return !answer || !answer->is_boolean() || answer->get<bool>();
}

CGError CGSSetSymbolicHotKeyEnabled(CGSSymbolicHotKey hotKey, bool enabled) {
    const auto answer = sim::callOrNone("hotkey.set", sim::Json{{"id", hotKey}, {"on", enabled}});
    return answer && answer->is_number() ? answer->get<CGError>() : kCGErrorFailure;
}

} // namespace mac
