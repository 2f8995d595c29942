#include "windows/views/MoveSizeHint.h"

#include "ui/Palettes.h"

namespace dovrane::windows {

namespace {

/// The label's inset in the content, on every side.
constexpr int hintInset = 12;

QWidget* emptyHintContent() {
    auto* content = new QWidget;
    content->resize(2 * hintInset, 2 * hintInset);
    return content;
}

} // namespace

MoveSizeHint::MoveSizeHint(ui::Toolkit& toolkit)
    : ui::Flyout(emptyHintContent(), toolkit) {
    label_ = new QLabel(content());
    label_->setFont(ui::systemFont(12));
    QPalette colours = label_->palette();
    colours.setColor(QPalette::WindowText, toolkit.palette.text);
    label_->setPalette(colours);
    setWindowTitle("Move and size");
}

QString MoveSizeHint::text(MoveSizeMode mode) {
    return mode == MoveSizeMode::move ? tr("Arrow keys to move · Enter to finish · Esc to cancel")
                                      : tr("Arrow keys to size · Enter to finish · Esc to cancel");
}

void MoveSizeHint::setText(MoveSizeMode mode) {
    label_->setText(text(mode));
    label_->adjustSize();
    label_->move(hintInset, hintInset);
    // Resizing places the flyout again at its anchor, if it has one.
    resize({double(label_->width() + 2 * hintInset), double(label_->height() + 2 * hintInset)});
}

void MoveSizeHint::show(MoveSizeMode mode, const Rect& frame) {
    setText(mode);
    // The window's top edge as a line in screen space.
    const Point top = screenPoint({frame.minX(), frame.minY()});
    openOrMove({top.x, top.y, frame.width(), 0});
}

} // namespace dovrane::windows
