/*
 * Builds a question with two buttons and holds its caller until one is chosen. `runModal` shows
 * the window and spins a nested event loop; clicks, accessibility presses and keys end in
 * `answer`, which stores the choice and quits that loop, so that `runModal` can hide the window
 * and return. Timers and other events of the app go on being handled while the caller waits.
 */
#include "ui/Alert.h"

#include "ui/Accessible.h"
#include "ui/PushButton.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace dovrane::ui {

class Alert::Loop : public QEventLoop {};

/// Accessibility presses the alert's buttons by their titles.
class Alert::Answer : public PushButton, public Accessible {
public:
    using PushButton::PushButton;
    std::string accessibleRole() const override { return "AXButton"; }
    std::string accessibleTitle() const override { return title(); }
    void accessiblePress() override { onClick(); }
};

namespace {
constexpr int alertPad = 20;
constexpr int alertButtonHeight = 28;
} // namespace

Alert::Alert(Toolkit& toolkit, const std::string& question, const std::string& action,
             const std::string& cancel)
    : Panel(toolkit) {
    // Above the app's other windows, as a modal panel is.
    setLevel(level::floating);
    setWindowTitle(question);
    auto* text = new QLabel(QString::fromStdString(question), this);
    text->setFont(systemFont(13, Weight::bold));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QPalette colours = text->palette();
    colours.setColor(QPalette::WindowText, toolkit.palette.window.label);
    text->setPalette(colours);
    // With a width of 260 and pads of 20, `inner` is 220 and each button 106 wide; they start at
    // 20 and 134, so the right one ends 20 short of the edge.
    const int inner = int(width) - 2 * alertPad;
    // Measured once the font and word wrap are set, as both change the height. A text of 18 or
    // less puts the buttons at y = 54 and makes the window 102 high.
    const int textHeight = std::max(18, text->heightForWidth(inner));
    text->setGeometry(alertPad, alertPad, inner, textHeight);

    // Side by side, the action on the right as macOS puts the default.
    cancel_ = new Answer(toolkit.palette, cancel, false, this);
    action_ = new Answer(toolkit.palette, action, true, this);
    const int buttonWidth = (inner - 8) / 2;
    const int y = alertPad + textHeight + 16;
    cancel_->setGeometry(alertPad, y, buttonWidth, alertButtonHeight);
    action_->setGeometry(alertPad + buttonWidth + 8, y, buttonWidth, alertButtonHeight);
    cancel_->onClick = [this] { answer(false); };
    action_->onClick = [this] { answer(true); };
    setContentSize({width, double(y + alertButtonHeight + alertPad)});
}

Alert::~Alert() = default;

bool Alert::runModal() {
    const std::vector<Rect> visible = desktop().visibleFrames();
    if (!visible.empty()) {
        const Rect area = visible.front();
        const Rect now = frame();
        setFrameOrigin({std::round(area.midX() - now.width() / 2),
                        std::round(area.midY() - now.height() / 2)});
    }
    // Cleared so that a second run cannot return the answer of the first.
    answer_ = false;
    makeKeyAndOrderFront();
    Loop loop;
    // Points at a local, so it is set just for the time `exec` runs; outside it `answer` stores
    // the choice and quits nothing.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    orderOut();
    return answer_;
}

void Alert::answer(bool yes) {
    answer_ = yes;
    if (loop_)
        loop_->quit();
}

void Alert::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        answer(true);
        return;
    }
    Panel::keyPressEvent(event);
}

void Alert::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of a half keeps the edge's 1-wide pen wholly inside the window.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    g.fillPath(shape, look().window.alert);
    g.setPen(QPen(look().window.alertEdge, 1));
    g.drawPath(shape);
}

} // namespace dovrane::ui
