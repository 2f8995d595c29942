#pragma once

// The flyout that hangs just below another app's window while the arrow
// keys move or size it, saying which keys do what. It never takes the
// keyboard (the arrows go to the keys helper); a click anywhere closes it,
// and its owner ends the move or size when it closes.
//
// The program makes one at first use and keeps it. Main thread only.

#include "DovraneKit/DragSnapping.h"
#include "ui/Flyout.h"

#include <QLabel>

namespace dovrane::windows {

class MoveSizeHint final : public ui::Flyout {
    Q_OBJECT

public:
    explicit MoveSizeHint(ui::Toolkit& toolkit);

    /// Shows the hint for the mode below the top edge of `frame`
    /// (window-server space), or, when it is open, changes its text and
    /// place in it.
    void show(MoveSizeMode mode, const Rect& frame);
    using QWidget::show;

    QLabel& label() const { return *label_; }

    bool takesKey() const override { return false; }
    bool opensDownward() const override { return true; }

    static QString text(MoveSizeMode mode);

private:
    void setText(MoveSizeMode mode);

    QLabel* label_;
};

} // namespace dovrane::windows
