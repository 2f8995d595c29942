#pragma once

// The windows the program itself minimised for Win+M and for Win+Home (or a
// title-bar shake), so that Win+Shift+M and a second Win+Home bring back
// exactly those windows and no others.
//
// Plain value owned by the main app's window management.

#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dovrane {

class MinimiseBook {
public:
    struct Toggle {
        std::vector<std::uint32_t> minimise;
        std::vector<std::uint32_t> restore;
        friend bool operator==(const Toggle&, const Toggle&) = default;
    };

    /// Win+M: the windows not minimised, in list order. An earlier Win+M is
    /// forgotten.
    std::vector<std::uint32_t> minimiseAll(const std::vector<WindowInfo>& windows);
    /// Win+Shift+M: the windows the last Win+M minimised that are still
    /// listed and still minimised.
    std::vector<std::uint32_t> restoreAll(const std::vector<WindowInfo>& windows);
    /// Win+Home on `keep`: minimises the others, or brings them back on a
    /// second press for the same window.
    Toggle toggleOthers(std::uint32_t keep, const std::vector<WindowInfo>& windows);

    friend bool operator==(const MinimiseBook&, const MinimiseBook&) = default;

private:
    std::vector<std::uint32_t> all_;
    std::optional<std::uint32_t> othersAnchor_;
    std::vector<std::uint32_t> others_;
};

} // namespace dovrane
