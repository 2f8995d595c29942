#include "Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace dovrane::keys {

namespace {

void writeLine(std::string_view prefix, std::string_view line) {
    static std::mutex mutex;
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    std::lock_guard guard(mutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void systemLog(std::string_view line) {
    writeLine("uk.co.kestovan.dovrane [keys] ", line);
}

void standardLog(std::string_view line) {
    writeLine("", line);
}

} // namespace dovrane::keys
