/*
 * Keeps two views of one window in step: the Qt widget that draws, and the window server's entry
 * under `window_`. Most setters store their value, apply it to Qt, then call `tellWindowServer`,
 * which sends the whole stored state, so a field must be set before that call. Mouse input arrives
 * through `deliver`, which rebuilds enter, press, move and release from `hovered_` and `pressed_`.
 * All panels share `keyPanel_`, so a change of key status on one can run a hook on another.
 */
#include "ui/Panel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

namespace dovrane::ui {

namespace {

double mainHeight(Desktop& desktop) {
    return desktop.primaryHeight();
}

// 0 is left and 1 is right; any other number counts as middle.
Qt::MouseButton qtButton(int button) {
    return button == 0 ? Qt::LeftButton : button == 1 ? Qt::RightButton : Qt::MiddleButton;
}

} // namespace

// The top edge (`maxY`) is what gets flipped, since Qt measures from the top: on a main screen 900
// high, y 100 with height 50 becomes 900 - 150 = 750. Position and size are rounded separately.
QRect Panel::toQt(const Rect& s, double mainHeight) {
    return QRect(static_cast<int>(std::lround(s.minX())),
                 static_cast<int>(std::lround(mainHeight - s.maxY())),
                 static_cast<int>(std::lround(s.width())),
                 static_cast<int>(std::lround(s.height())));
}

// Undoes `toQt` for whole numbers; a fraction rounded away there does not come back.
Rect Panel::fromQt(const QRect& q, double mainHeight) {
    return {double(q.x()), mainHeight - q.y() - q.height(), double(q.width()), double(q.height())};
}

Rect Panel::anchorOf(const QWidget& widget, Desktop& desktop) {
    return fromQt(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()), mainHeight(desktop));
}

// An empty rectangle has its top at its origin, so the point flips and rounds exactly as a frame
// does.
QPoint Panel::qtPoint(Point screen) const {
    return toQt({screen.x, screen.y, 0, 0}, mainHeight(desktop_)).topLeft();
}

Point Panel::screenPoint(Point windowServer) const {
    return {windowServer.x, mainHeight(desktop_) - windowServer.y};
}

Panel::Panel(Toolkit& toolkit)
    : QWidget(nullptr)
    , toolkit_(toolkit)
    , desktop_(toolkit.desktop) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    window_ = desktop_.addPanel(*this);
}

// Clears key status by hand instead of through `resignKey`: the subclass is already destroyed
// here, so its `didResignKey` could not be reached. The window is removed last, because
// `setPanelKey` still names it.
Panel::~Panel() {
    if (keyPanel_ == this) {
        keyPanel_ = nullptr;
        desktop_.setPanelKey(window_, false);
    }
    desktop_.removePanel(window_);
}

void Panel::setFrame(const Rect& frame) {
    if (frame == frame_)
        return;
    // The unrounded frame is kept and sent to the window server; only Qt's geometry is rounded.
    frame_ = frame;
    setGeometry(toQt(frame_, mainHeight(desktop_)));
    tellWindowServer(false);
}

void Panel::setFrameOrigin(Point origin) {
    setFrame({origin.x, origin.y, frame_.size.width, frame_.size.height});
}

void Panel::setContentSize(Size size) {
    setFrame({frame_.origin.x, frame_.origin.y, size.width, size.height});
}

void Panel::setLevel(int level) {
    level_ = level;
    tellWindowServer(false);
}

void Panel::setAlphaValue(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    // Offscreen (tests, pictures) there is no compositor to fade a window.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setWindowOpacity(alpha_);
    tellWindowServer(false);
}

void Panel::orderFront() {
    onScreen_ = true;
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    tellWindowServer(true);
}

void Panel::orderBelow(std::uint32_t other) {
    onScreen_ = true;
    show();
    // The panel is reported as on screen first, then placed relative to `other`.
    tellWindowServer(false);
    desktop_.orderPanelBelow(window_, other);
}

void Panel::orderOut() {
    if (!onScreen_)
        return;
    // Cleared before `resignKey`, so a `didResignKey` hook sees the panel as off screen and a
    // nested `orderOut` returns at once.
    onScreen_ = false;
    resignKey();
    hide();
    tellWindowServer(false);
    // Nothing of a window ordered out can be seen; the window server's own
    // word would come a turn later.
    setOcclusionVisible(false);
}

void Panel::setOcclusionVisible(bool visible) {
    // A late word that the panel is visible is dropped once it has been ordered out.
    if (visible == occlusionVisible_ || (visible && !onScreen_))
        return;
    occlusionVisible_ = visible;
    Q_EMIT occlusionChanged(visible);
}

void Panel::makeKey() {
    if (!canBecomeKey() || keyPanel_ == this)
        return;
    Panel* previous = keyPanel_;
    // Switched before any hook runs: in `didResignKey` the old panel already finds itself not key.
    // The loser hears before the winner.
    keyPanel_ = this;
    if (previous) {
        previous->desktop_.setPanelKey(previous->window_, false);
        previous->didResignKey();
    }
    desktop_.setPanelKey(window_, true);
    didBecomeKey();
}

void Panel::makeKeyAndOrderFront() {
    orderFront();
    makeKey();
}

void Panel::drawAhead() {
    ensurePolished();
    const double ratio = devicePixelRatioF();
    // Sized in device pixels: a 300 by 40 panel at ratio 2 needs 600 by 80. The ratio set on the
    // image lets the drawing stay in points.
    QImage scratch((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    scratch.fill(Qt::transparent);
    render(&scratch);
}

void Panel::resignKey() {
    if (keyPanel_ != this)
        return;
    keyPanel_ = nullptr;
    desktop_.setPanelKey(window_, false);
    didResignKey();
}

void Panel::setWindowTitle(const std::string& title) {
    QWidget::setWindowTitle(QString::fromStdString(title));
    desktop_.titlePanel(window_, title);
}

void Panel::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    desktop_.setPanelIgnoresMouse(window_, ignores);
}

void Panel::tellWindowServer(bool front) {
    desktop_.updatePanel(window_, frame_, level_, alpha_, onScreen_, front);
}

void Panel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isKeyWindow()) {
        cancelOperation();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The old widget gets its leave before the new one gets its enter. `hovered_` turns null when its
// widget is destroyed, so no leave goes to a dead one.
void Panel::hover(QWidget* target, const QPointF& global) {
    if (target == hovered_)
        return;
    if (hovered_) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hovered_, &leave);
    }
    hovered_ = target;
    if (target) {
        QEnterEvent enter(target->mapFromGlobal(global), target->mapFromGlobal(global), global);
        QApplication::sendEvent(target, &enter);
    }
}

void Panel::deliver(const MouseEvent& event) {
    // With a main screen 900 high and the panel's top left at (100, 700) in Qt, an event at (130,
    // 180) is (130, 720) globally and (30, 20) in the panel.
    const QPointF global(event.location.x, mainHeight(desktop_) - event.location.y);
    const QPointF local = global - QPointF(geometry().topLeft());
    const bool inside = rect().contains(local.toPoint());
    QWidget* under = inside ? childAt(local.toPoint()) : nullptr;
    // `childAt` finds nothing on bare background, so the panel itself takes the event. Outside the
    // panel `under` stays null, which makes `hover` send the last leave.
    if (inside && !under)
        under = this;
    // Tracking areas: the views the pointer left and entered on the way.
    // Every view between the one under the pointer and the panel is inside.
    hover(under, global);

    const Qt::MouseButton button = qtButton(event.button);
    switch (event.kind) {
    case MouseEvent::Kind::down: {
        if (!under)
            return;
        // Comes before the press is sent, so the widget handles it with key status already
        // settled.
        makeKey();
        pressed_ = under;
        QMouseEvent press(QEvent::MouseButtonPress, under->mapFromGlobal(global), global, button,
                          button, Qt::NoModifier);
        QApplication::sendEvent(under, &press);
        break;
    }
    case MouseEvent::Kind::up: {
        QWidget* target = pressed_ ? pressed_.data() : under;
        // Forgotten before the release is sent, so a handler that causes further events finds no
        // press under way.
        pressed_ = nullptr;
        if (!target)
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(global), global,
                            button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        break;
    }
    case MouseEvent::Kind::moved:
    case MouseEvent::Kind::dragged: {
        // While a button is held, moves stay with the pressed widget even beyond its bounds, where
        // local coordinates may be negative. If that widget is gone, the one under the pointer
        // takes them.
        QWidget* target = pressed_ ? pressed_.data() : under;
        if (!target)
            return;
        QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton,
                         pressed_ ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        break;
    }
    }
}

QImage Panel::picture() {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // `DrawChildren` alone leaves out the window background, so untouched pixels stay transparent.
    // The image has one pixel per point.
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace dovrane::ui
