#pragma once

// One key drawn as a key cap: the key's symbol where the Mac has one ("Cmd"
// reads "⌘", "Left" reads "←"), else its name as written ("Win", "Ctrl",
// "F5"), in a rounded frame at least 18 × 16 pt.
//
// Main thread only.

#include "ui/Palettes.h"

#include <QWidget>
#include <string>
#include <string_view>

namespace dovrane::keyboard {

/// The symbol of a key name, or the name itself when it has none. Only the
/// exact names of the table have symbols.
std::string keycapText(std::string_view key);

class Keycap : public QWidget {
    Q_OBJECT

public:
    Keycap(const ui::Palette& palette, const std::string& key, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::Palette& palette_;
    QString text_;
};

} // namespace dovrane::keyboard
