/*
 * Draws a titled window by hand and fits one content view into it. `setContent` sizes the window
 * from the view's size hint, and `contentRect` then decides where the view lies, both there and on
 * each later resize. The frame, the title and the buttons are painted by whether the window is
 * key, so becoming key repaints it before the owner is told.
 */
#include "ui/AppWindow.h"

#include "ui/Control.h"
#include "ui/Palettes.h"

#include <QPainter>
#include <QPainterPath>

namespace dovrane::ui {

namespace {

constexpr double cornerRadius = 10;

} // namespace

/// The three buttons at the left of the title bar; only closing works, as
/// the window is neither resizable nor miniaturisable.
class AppWindow::TrafficLights : public Control {
public:
    explicit TrafficLights(AppWindow* window)
        : Control(Release::whilePressed, window) {
        // The circles are 12 wide and start at x = 1, 21 and 41, so the last ends at 53.
        setFixedSize(54, 14);
        onClick = [window] { window->close(); };
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The cast holds because the constructor takes nothing but an AppWindow as parent.
        const auto* owner = static_cast<AppWindow*>(parentWidget());
        const bool key = owner->isKeyWindow();
        const auto& window = owner->look().window;
        for (int i = 0; i < 3; ++i) {
            // Only the close button is enabled; the others are drawn grey.
            const QColor face = i == 0 && key ? window.closeButton : window.inactiveButton;
            p.setPen(QPen(face.darker(i == 0 && key ? 115 : 108), 0.5));
            p.setBrush(face);
            p.drawEllipse(QRectF(i * 20 + 1, 1, 12, 12));
        }
        if (hovering() && key) {
            // The cross is centred on (7, 7), the middle of the first circle.
            p.setPen(QPen(window.closeCross, 1.2));
            p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
            p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
        }
    }
};

AppWindow::AppWindow(Toolkit& toolkit, const std::string& title, bool showsTitle)
    : Panel(toolkit)
    , title_(title)
    , showsTitle_(showsTitle)
    , lights_(new TrafficLights(this)) {
    setLevel(level::normal);
    setWindowTitle(title_);
    // With 7 above and below, the 14-high buttons sit in the middle of the 28-high title bar.
    lights_->move(13, 7);
}

void AppWindow::setTitle(const std::string& title) {
    title_ = title;
    setWindowTitle(title_);
    update();
}

void AppWindow::setContent(QWidget* content, bool fullHeight) {
    content_ = content;
    fullHeight_ = fullHeight;
    content_->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    content_->show();
    // The new child is stacked on top; at full height it would cover the buttons.
    lights_->raise();
    const QSize size = content_->sizeHint();
    setContentSize({double(size.width()), size.height() + (fullHeight_ ? 0 : titleBarHeight)});
    content_->setGeometry(contentRect());
}

// Needs a content view set before. Screen space has y up, so the top edge stays by moving the
// origin: a window from 100 to 500 that becomes 300 high starts at 200.
void AppWindow::fitContent() {
    const QSize size = content_->sizeHint();
    const double height = size.height() + (fullHeight_ ? 0 : titleBarHeight);
    const Rect before = frame();
    setFrame({before.minX(), before.maxY() - height, double(size.width()), height});
}

QRect AppWindow::contentRect() const {
    const int top = fullHeight_ ? 0 : static_cast<int>(titleBarHeight);
    return rect().adjusted(0, top, 0, 0);
}

void AppWindow::resizeEvent(QResizeEvent*) {
    if (content_)
        content_->setGeometry(contentRect());
}

void AppWindow::didBecomeKey() {
    update();
    if (onBecameKey)
        onBecameKey();
}

void AppWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    const auto& window = look().window;
    p.setPen(QPen(window.outline, 1));
    p.setBrush(window.background);
    p.drawPath(shape);
    if (showsTitle_) {
        p.setPen(isKeyWindow() ? window.title : window.titleInactive);
        p.setFont(systemFont(13, Weight::semibold));
        // Taking 80 off both sides keeps the title centred on the window and clear of the buttons,
        // which end at 67.
        p.drawText(QRectF(80, 0, width() - 160, titleBarHeight), Qt::AlignCenter,
                   QString::fromStdString(title_));
    }
}

} // namespace dovrane::ui
