#include "DovraneKit/MinimiseBook.h"

#include <algorithm>

namespace dovrane {

namespace {

/// The ids of `ids`, in that order, whose window is listed and minimised.
std::vector<std::uint32_t> stillMinimised(const std::vector<std::uint32_t>& ids,
                                          const std::vector<WindowInfo>& windows) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t id : ids) {
        auto it = std::find_if(windows.begin(), windows.end(),
                               [&](const WindowInfo& w) { return w.id == id; });
        if (it != windows.end() && it->isMinimised)
            out.push_back(id);
    }
    return out;
}

} // namespace

std::vector<std::uint32_t> MinimiseBook::minimiseAll(const std::vector<WindowInfo>& windows) {
    all_.clear();
    for (const auto& w : windows)
        if (!w.isMinimised)
            all_.push_back(w.id);
    return all_;
}

std::vector<std::uint32_t> MinimiseBook::restoreAll(const std::vector<WindowInfo>& windows) {
    auto out = stillMinimised(all_, windows);
    all_.clear();
    return out;
}

MinimiseBook::Toggle MinimiseBook::toggleOthers(std::uint32_t keep,
                                                const std::vector<WindowInfo>& windows) {
    if (othersAnchor_ == keep) {
        auto back = stillMinimised(others_, windows);
        othersAnchor_.reset();
        others_.clear();
        if (!back.empty())
            return {{}, std::move(back)};
    }
    // A first press, a press on another window, or the user already brought
    // the others back by hand.
    others_.clear();
    for (const auto& w : windows)
        if (!w.isMinimised && w.id != keep)
            others_.push_back(w.id);
    othersAnchor_ = others_.empty() ? std::nullopt : std::optional(keep);
    return {others_, {}};
}

} // namespace dovrane
