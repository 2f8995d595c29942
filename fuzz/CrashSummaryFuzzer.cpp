// Any bytes as a macOS crash report of either program.

#include "DovraneKit/CrashSummary.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace dovrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view ips(reinterpret_cast<const char*>(data), size);
    (void)CrashSummary::parse(ips, "Dovrane");
    (void)CrashSummary::parse(ips, "DovraneKeys");
    return 0;
}
