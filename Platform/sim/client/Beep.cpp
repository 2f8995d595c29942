/*
 * Sends the world a beep request and ignores the answer.
 */
#include "mac/Beep.h"

#include "sim/client/Link.h"

namespace mac {

void NSBeep() {
    sim::callOrNone("beep", sim::Json::object());
}

} // namespace mac
