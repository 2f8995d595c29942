#pragma once

// The notice shown the first time the taskbar is hidden from a quick menu:
// where to turn it back on. It appears in the top-right corner of the screen
// under the pointer, fades in, stays 3 s and fades out; it never takes the
// mouse or the keyboard. Its look is the palette's at the time it is made.
//
// Main thread only.

#include "ui/Animation.h"
#include "ui/Panel.h"

#include <QLabel>
#include <cstdint>
#include <memory>

namespace dovrane::taskbar {

class HideHint : public ui::Panel {
    Q_OBJECT

public:
    explicit HideHint(ui::Toolkit& toolkit);

    /// Shows the hint in the top-right corner of a screen's visible frame.
    void showOn(const Rect& visibleFrame);

    QLabel& label() const { return *label_; }
    bool canBecomeKey() const override { return false; }

    static constexpr double width = 300;
    static constexpr double margin = 12;
    static constexpr double fadeIn = 0.14;
    static constexpr double stay = 3.0;
    static constexpr double fadeOut = 0.09;

private:
    QLabel* label_;
    /// The pending fade-out's generation; a later `showOn` supersedes it.
    std::uint64_t hide_ = 0;
    std::shared_ptr<ui::AnimationGroup> fade_;
};

} // namespace dovrane::taskbar
