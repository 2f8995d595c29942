#pragma once

// Keys drawn as key caps: each key's symbol where the Mac has one ("Cmd"
// reads "⌘", "Left" reads "←"), else its name as written ("Win", "Ctrl",
// "F5"), in a rounded frame at least 18 × 16 pt.
//
// Main thread only.

#include "ui/Palettes.h"

#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::keyboard {

/// The symbol of a key name, or the name itself when it has none. Only the
/// exact names of the table have symbols.
std::string keycapText(std::string_view key);

/// Keys drawn as key caps side by side, 3 pt apart, in one view: a list of
/// rules shows hundreds of caps, and a view each made every list's making,
/// showing and drawing walk that many more views.
class Keycaps : public QWidget {
    Q_OBJECT

public:
    Keycaps(const ui::Palette& palette, const std::vector<std::string>& keys,
            QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::Palette& palette_;
    std::vector<QString> texts_;
    /// Each cap's width, in the order of `texts_`.
    std::vector<int> widths_;
};

} // namespace dovrane::keyboard
