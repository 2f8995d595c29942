#pragma once

// The themed search box of the Start menu and the Run box: a rounded field
// in the look's colours with an optional leading symbol, a borderless
// one-line text field inside, and a 2-point accent line along its bottom
// while that text field is the one being edited. The owner reaches the text
// through `text`. The line follows the focus only when the field is drawn
// again: an owner that moves the focus into the field redraws it.
//
// Main thread only.

#include "ui/Palettes.h"

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <optional>

namespace dovrane::start {

class SearchField : public QWidget {
    Q_OBJECT

public:
    /// `symbol`: the name of a leading symbol, none for none; `trailing`:
    /// points kept free at the right end for a control of the owner.
    SearchField(const ui::Palette& palette, const QString& placeholder,
                std::optional<std::string> symbol, double trailing, QWidget* parent = nullptr);

    QLineEdit* text() const { return text_; }
    const std::optional<QImage>& glass() const { return glass_; }
    double trailing() const { return trailing_; }
    /// The text field is the key panel's focus.
    bool isEditing() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::Palette& palette_;
    QLineEdit* text_;
    std::optional<QImage> glass_;
    double trailing_;
};

} // namespace dovrane::start
