/*
 * Draws the notice about the hidden taskbar and times its coming and going. The constructor fixes
 * the look and derives the panel's height from the wrapped text; `showOn` only places and animates
 * it, and may be called again while a notice is still up. Each call takes a new number from
 * `hide_`, and the delayed steps compare theirs with it, so only the latest call can take the
 * notice away.
 */
#include "taskbar/views/HideHint.h"

#include "DovraneKit/Product.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace dovrane::taskbar {

namespace {

/// The hint's face: the bar's colour with its edge colour around it.
class HintBox : public QWidget {
public:
    HintBox(const ui::Palette& palette, QWidget* parent)
        : QWidget(parent)
        , palette_(palette) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 1 wide and centred on the path, so half a point of inset keeps the edge
        // inside: at a width of 300 the path runs from 0.5 to 299.5 and the stroke covers 0 to
        // 300.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, palette_.flyoutRadius, palette_.flyoutRadius);
        painter.fillPath(path, palette_.bar);
        painter.setPen(QPen(palette_.barEdge, 1));
        painter.drawPath(path);
    }

private:
    // A copy, so that repaints keep the same colours as the label, whose font and colour are set
    // once.
    ui::Palette palette_;
};

} // namespace

HideHint::HideHint(ui::Toolkit& toolkit)
    : ui::Panel(toolkit) {
    const ui::Palette& palette = toolkit.palette;
    auto* box = new HintBox(palette, this);
    label_ = new QLabel(box);
    label_->setWordWrap(true);
    label_->setFont(palette.font(13, ui::Weight::regular));
    QPalette colours = label_->palette();
    colours.setColor(QPalette::WindowText, palette.text);
    label_->setPalette(colours);
    const QString product = QString::fromStdString(Product::name());
    label_->setText(tr("Taskbar hidden. Turn it back on from the %1 menu-bar icon or by opening "
                       "%2.")
                        .arg(product, product));
    // Wrapping, font and text must be set by now, since the measurement uses them. The text gets
    // 300 - 24 = 276 of width, and a text 32 high makes a panel 56 high.
    const int textHeight = int(std::ceil(label_->heightForWidth(int(width - 2 * margin))));
    const int height = textHeight + int(2 * margin);
    label_->setGeometry(int(margin), int(margin), int(width - 2 * margin), textHeight);
    box->setGeometry(0, 0, int(width), height);
    setAttribute(Qt::WA_TranslucentBackground);
    setLevel(ui::level::status);
    setWindowTitle("Taskbar hidden");
    setContentSize({width, double(height)});
    setIgnoresMouseEvents(true);
}

void HideHint::showOn(const Rect& visibleFrame) {
    const Rect f = frame();
    // With y growing upwards, `maxY` is the top edge. In a frame that ends at x 1440 the notice
    // starts at 1440 - 300 - 12 = 1128.
    setFrameOrigin(
        {visibleFrame.maxX() - f.width() - margin, visibleFrame.maxY() - f.height() - margin});
    const std::uint64_t generation = ++hide_;
    if (fade_)
        fade_->stop();
    // Made transparent before it is ordered in, so it does not flash at full strength ahead of the
    // fade.
    setAlphaValue(0);
    orderFront();
    // The animation and the timer may outlive the panel, so their callbacks go through a guarded
    // pointer.
    QPointer<HideHint> self(this);
    fade_ = ui::AnimationGroup::run(desktop(), fadeIn, ui::AnimationGroup::Timing::easeInEaseOut,
                                    {{[self](double t) {
                                          if (self)
                                              self->setAlphaValue(t);
                                      },
                                      false}});
    // Counted from the start of the fade-in, which is therefore part of the 3 s. An earlier call's
    // timer is not cancelled; it finds a newer number and returns.
    desktop().after(stay, [self, generation] {
        if (!self || self->hide_ != generation)
            return;
        if (self->fade_)
            self->fade_->stop();
        self->fade_ = ui::AnimationGroup::run(self->desktop(), fadeOut,
                                              ui::AnimationGroup::Timing::easeInEaseOut,
                                              {{[self](double t) {
                                                    if (self)
                                                        self->setAlphaValue(1 - t);
                                                },
                                                false}},
                                              [self, generation] {
                                                  // Checked again because `showOn` may have run during
                                                  // the fade-out, and the older fade must not remove
                                                  // the new notice.
                                                  if (self && self->hide_ == generation)
                                                      self->orderOut();
                                              });
    });
}

} // namespace dovrane::taskbar
