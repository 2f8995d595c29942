// Any bytes as a Karabiner-Elements settings file: listing the profiles and
// converting each (and one that is not there) must neither crash nor hang,
// and only the importer's own failure may leave it.

#include "DovraneKit/KarabinerImport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace dovrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    // Some "open -a" names are installed, so both answers are exercised.
    const KarabinerImport::AppBundles apps{
        [](const std::string& path) -> std::optional<std::string> {
            if (path.size() % 2 == 0)
                return "com.example." + std::to_string(path.size());
            return std::nullopt;
        },
        "/Users/fuzz"};
    auto names = KarabinerImport::profiles(json);
    names.push_back("\u00A0no such profile");
    for (const auto& name : names) {
        try {
            (void)KarabinerImport::rules(json, name, apps);
        } catch (const KarabinerImport::Failure& failure) {
            (void)failure.errorDescription();
        }
    }
    return 0;
}
