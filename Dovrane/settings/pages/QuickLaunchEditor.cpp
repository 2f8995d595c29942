#include "settings/pages/QuickLaunchEditor.h"

#include <algorithm>
#include <cmath>

namespace dovrane::settings {

void appendPaths(const ui::Binding<std::vector<std::string>>& paths,
                 const std::vector<std::string>& chosen) {
    for (const std::string& path : chosen) {
        std::vector<std::string> list = paths.get();
        if (std::ranges::find(list, path) != list.end())
            continue;
        list.push_back(path);
        paths.set(list);
    }
}

void removePath(const ui::Binding<std::vector<std::string>>& paths, const std::string& path) {
    std::vector<std::string> list = paths.get();
    std::erase(list, path);
    paths.set(list);
}

std::string widthReadout(double points) {
    // Converting a double outside the range of long long is undefined: the
    // range is [-2^63, 2^63), both ends exact in a double.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(points) || points < -limit || points >= limit)
        return "—";
    return std::to_string(static_cast<long long>(points)) + " pt";
}

} // namespace dovrane::settings
