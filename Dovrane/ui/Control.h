#pragma once

// The base of the self-drawn controls (flyout buttons, tray items, and the
// bar's buttons after them), with AppKit's mouse habits on Qt: a hover flag
// redrawn through `fadeRedraw`, a press flag, and a click on release inside
// the control. The first click on a panel that is not key acts at once.
//
// Two rules of release: `whilePressed` clicks only when the press is still
// held (leaving the control while the button is down cancels the click, even
// if the pointer comes back); `whenInside` clicks whenever the release is
// inside (leaving only loses the pressed drawing).
//
// Main thread only.

#include <QWidget>
#include <functional>

class QMouseEvent;

namespace dovrane::ui {

class Control : public QWidget {
    Q_OBJECT

public:
    enum class Release { whilePressed, whenInside };

    explicit Control(Release rule, QWidget* parent = nullptr);

    /// The action.
    std::function<void()> onClick = [] {};
    /// A press is handed on to the view behind as well (the bar's own
    /// mouse-down handling); Qt would lose the release if the control ignored it.
    std::function<void(QMouseEvent&)> onPressPassedOn;

    bool hovering() const { return hovering_; }
    bool pressing() const { return pressing_; }

    /// The accessibility press: the click, without any pressed drawing.
    void accessibilityPress() { onClick(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Release rule_;
    bool hovering_ = false;
    bool pressing_ = false;
};

} // namespace dovrane::ui
