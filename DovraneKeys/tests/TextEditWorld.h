#pragma once

// The simulated Mac most of the helper's tests start from: the test program
// trusted for Accessibility, and TextEdit running in front to receive keys.

#include "sim/World.h"

namespace dovrane::keys {

inline sim::Json textEditWorld() {
    return {{"trust", {{"DovraneKeysTests", {{"accessibility", true}}}}},
            {"apps", {{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}}}},
            {"frontmost", "TextEdit"}};
}

} // namespace dovrane::keys
