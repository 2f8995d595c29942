/*
 * Sends lines to the platform's log; the logger is built once, on the first `systemLog` call.
 */
#include "Log.h"

#include "mac/Log.h"

namespace dovrane::keys {

void systemLog(std::string_view line) {
    static const mac::Logger logger("uk.co.kestovan.dovrane", "keys");
    logger.log(line);
}

void standardLog(std::string_view line) {
    mac::NSLog(line);
}

} // namespace dovrane::keys
