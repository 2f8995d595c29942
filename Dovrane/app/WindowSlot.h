#pragma once

// One of the app's two ordinary windows, the first-run setup window and the
// settings window, each made on first use and kept when closed. The
// windows themselves are not built yet: showing a slot only says so.
//
// Main thread only.

#include <functional>
#include <string>
#include <string_view>

namespace dovrane::app {

class WindowSlot {
public:
    WindowSlot(std::string title, std::function<void(std::string_view line)> log)
        : title_(std::move(title))
        , log_(std::move(log)) {}

    /// "Set up " followed by the product's name.
    static WindowSlot& setup();
    /// The product's name followed by " Settings".
    static WindowSlot& settings();

    const std::string& title() const { return title_; }
    bool isVisible() const { return visible_; }

    /// Shows the window and brings the app forward.
    void show() {
        visible_ = true;
        log_("Dovrane: showing " + title_ + " window");
    }

private:
    std::string title_;
    std::function<void(std::string_view)> log_;
    bool visible_ = false;
};

} // namespace dovrane::app
