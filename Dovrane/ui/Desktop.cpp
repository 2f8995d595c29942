/*
 * Holds a plain pointer to the desktop in use, without owning it; asking for it while unset
 * throws.
 */
#include "ui/Desktop.h"

#include <stdexcept>

namespace dovrane::ui {

namespace {
Desktop* currentDesktop = nullptr;
} // namespace

Desktop& Desktop::current() {
    if (!currentDesktop)
        throw std::logic_error("no desktop set for the toolkit");
    return *currentDesktop;
}

void Desktop::setCurrent(Desktop* desktop) {
    currentDesktop = desktop;
}

} // namespace dovrane::ui
