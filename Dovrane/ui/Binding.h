#pragma once

// The binding layer of the settings pages. A `Binding` reads a value from
// its owner and writes a user's change back; a control holds one and never
// keeps the value itself. `Bindings` pushes every bound value into its
// control again when the owner's data changes: a pushed value only redraws
// the control, it never comes back as a write, so one change by the user is
// exactly one write.
//
// Main thread only.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dovrane::ui {

template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

/// The pushes of one page, run in the order they were added.
class Bindings {
public:
    void add(std::function<void()> push) {
        push();
        pushes_.push_back(std::move(push));
    }
    /// Pushes every value again.
    void refresh() const {
        for (const auto& push : pushes_)
            push();
    }

private:
    std::vector<std::function<void()>> pushes_;
};

} // namespace dovrane::ui
