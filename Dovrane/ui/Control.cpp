#include "ui/Control.h"

#include "ui/Theme.h"

#include <QMouseEvent>

namespace dovrane::ui {

Control::Control(Release rule, QWidget* parent)
    : QWidget(parent)
    , rule_(rule) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void Control::enterEvent(QEnterEvent*) {
    if (!hovering_) {
        hovering_ = true;
        fadeRedraw(this);
    }
}

void Control::leaveEvent(QEvent*) {
    if (hovering_) {
        hovering_ = false;
        fadeRedraw(this);
    }
    if (pressing_) {
        pressing_ = false;
        update();
    }
}

void Control::mousePressEvent(QMouseEvent* event) {
    // Only the left button presses a control; other buttons go on to the
    // view behind (the bar's right-click menu), as AppKit sends them there.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!pressing_) {
        pressing_ = true;
        update();
    }
    if (onPressPassedOn)
        onPressPassedOn(*event);
}

void Control::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const bool wasPressing = pressing_;
    if (rule_ == Release::whilePressed && !wasPressing)
        return;
    if (pressing_) {
        pressing_ = false;
        update();
    }
    if (rect().contains(event->position().toPoint()))
        onClick();
}

} // namespace dovrane::ui
