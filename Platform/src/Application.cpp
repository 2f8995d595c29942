#include "mac/Application.h"

#include "sim/Link.h"

namespace mac {

NSApplication::NSApplication() {
    // Saying hello again is harmless: the world lists a process once.
    sim::callOrNone("hello", sim::helloArguments());
}

NSApplication& NSApplication::shared() {
    static NSApplication application;
    return application;
}

} // namespace mac
