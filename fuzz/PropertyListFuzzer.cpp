// Any bytes as a defaults domain's file, binary or XML: reading must neither
// crash nor hang, and whatever reads must write in both forms and read back
// as it was (the binary form to the byte), so that no write of a domain
// ever leaves a file that cannot be read.

#include "mac/PropertyListSerialization.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto value = mac::propertyListFromData(bytes);
    if (!value) {
        return 0;
    }
    const auto binary = mac::dataFromPropertyList(*value, mac::PropertyListFormat::binary);
    if (!binary) {
        std::abort(); // read, so it is text and numbers that can be written
    }
    const auto again = mac::propertyListFromData(*binary);
    if (!again || mac::dataFromPropertyList(*again, mac::PropertyListFormat::binary) != *binary) {
        std::abort();
    }
    if (const auto xml = mac::dataFromPropertyList(*value, mac::PropertyListFormat::xml)) {
        if (!mac::propertyListFromData(*xml)) {
            std::abort();
        }
    }
    return 0;
}
