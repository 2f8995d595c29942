/*
 * Lays a panel of fixed size over its owner's window and disables that window while it is up.
 * end() enables the window again, and the destructor does so for a sheet dropped without it.
 * Return and Escape run closures set by whoever fills the body.
 */
#include "settings/pages/Sheet.h"

#include "ui/Palettes.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace dovrane::settings {

Sheet::Sheet(ui::Toolkit& toolkit, const std::string& title, QSize size)
    : Panel(toolkit)
    , body_(new QWidget(this)) {
    setWindowTitle(title);
    setLevel(ui::level::normal);
    resize(size);
    setContentSize({double(size.width()), double(size.height())});
}

Sheet::~Sheet() {
    if (blocked_)
        blocked_->setEnabled(true);
}

void Sheet::present(QWidget& owner) {
    QWidget* window = owner.window();
    blocked_ = window;
    // Below the settings window's title band, centred on it, as a sheet
    // slides out of a Mac window's title bar.
    if (auto* panel = qobject_cast<ui::Panel*>(window)) {
        const Rect parent = panel->frame();
        // y counts upwards from the lower edge: with the parent's top at 800 and a sheet 600 high,
        // the origin is 800 - 28 - 600 = 172.
        setFrameOrigin(
            {parent.minX() + (parent.width() - width()) / 2, parent.maxY() - 28 - height()});
        window->setEnabled(false);
    }
    makeKeyAndOrderFront();
}

void Sheet::end() {
    if (ended_)
        return;
    // Set first, so that an onEnd calling end() again does nothing.
    ended_ = true;
    orderOut();
    // Null when the owner's window has been destroyed meanwhile, as blocked_ is a QPointer.
    if (blocked_) {
        blocked_->setEnabled(true);
        if (auto* panel = qobject_cast<ui::Panel*>(blocked_.data()))
            panel->makeKey();
    }
    if (onEnd)
        onEnd();
}

void Sheet::resizeEvent(QResizeEvent*) {
    body_->setGeometry(rect());
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onReturn) {
        onReturn();
        return;
    }
    Panel::keyPressEvent(event);
}

void Sheet::cancelOperation() {
    if (onEscape)
        onEscape();
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const auto& window = look().window;
    p.setPen(QPen(window.outline, 1));
    p.setBrush(window.page);
    p.drawPath(shape);
}

} // namespace dovrane::settings
