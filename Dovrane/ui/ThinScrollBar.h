#pragma once

// A scroll bar drawn in the look of the bar's theme: no arrows and no
// groove, only a thin rounded thumb in the palette's dim text colour, a
// little stronger while the pointer is over it or drags it. The style still
// places the thumb, so a drag and a click in the track behave as any scroll
// bar's.
//
// Owned by its scroll area. Main thread only.

#include "ui/Palettes.h"

#include <QScrollBar>

namespace dovrane::ui {

class ThinScrollBar : public QScrollBar {
    Q_OBJECT

public:
    /// `palette` is the toolkit's, read as the bar paints.
    explicit ThinScrollBar(const Palette& palette, QWidget* parent = nullptr);

    /// Points across, the room it takes beside the list.
    static constexpr int thickness = 10;

    QSize sizeHint() const override;
    /// The thumb as drawn, in the bar's coordinates; empty when the whole
    /// list shows.
    QRectF thumb() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Palette& palette_;
};

} // namespace dovrane::ui
