/*
 * Shows a content widget on a shadowed card beside an anchor, and fades it in and out. `position`
 * works out the resting frame and keeps it in `placed_`; `openSteps` marks the flyout open, lets
 * `present` animate towards that frame and starts listening for clicks in other apps. `close`
 * reverses this: the state changes at once, while the window stays on screen until its fade ends.
 * Both animations share `animation_`, and starting one stops the other.
 */
#include "ui/Flyout.h"

#include "ui/Palettes.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

namespace dovrane::ui {

namespace {

/// The panel is this much wider than its content (half on each side) and
/// taller (`awayMargin` on the side away from the anchor, `nearMargin`
/// facing it); the margins hold the card's shadow.
constexpr double sideMargin = 24;
constexpr double awayMargin = 16;
// One less than `anchorGap`, so the panel's own edge stays 1 clear of the anchor.
constexpr double nearMargin = 5;
/// Gap between the card and its anchor, and the slide of the appearance.
constexpr double anchorGap = 6;
constexpr double slide = 6;
constexpr double screenInset = 6;

/// A soft shadow of a rounded shape: layers of growing, fainter outlines.
void softShadow(QPainter& p, const Palette& palette, const QRectF& r, double radius, QPointF offset,
                double blur, double alpha) {
    // A blur of 24 gives 12 layers, grown by 12 down to 1. They overlap, so the shadow is densest
    // near the shape; at an alpha of 0.45 each layer gets 9 of 255.
    const int layers = std::max(1, static_cast<int>(blur / 2));
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = layers; i >= 1; --i) {
        const double grow = blur * i / layers / 2;
        QColor shadow = palette.shadow;
        shadow.setAlpha(static_cast<int>(255 * alpha / layers));
        p.setBrush(shadow);
        p.drawRoundedRect(r.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow,
                          radius + grow);
    }
    p.restore();
}

/// Whether the screen's frame meets the anchor. An anchor may be a line (a
/// window's top edge), which has no area and so intersects nothing: a line
/// meets the screen it lies on, its edges included.
bool flyoutMeetsScreen(const Rect& screen, const Rect& anchor) {
    if (!anchor.isEmpty())
        return screen.intersects(anchor);
    // Along a side without length, touching is enough: a top edge at y = 800 meets a screen that
    // ends at 800. Along a side with length the two must really overlap, so a screen that merely
    // touches its end does not count.
    const auto overlaps = [](double min, double max, double otherMin, double otherMax, bool line) {
        const double overlap = std::min(max, otherMax) - std::max(min, otherMin);
        return line ? overlap >= 0 : overlap > 0;
    };
    return overlaps(screen.minX(), screen.maxX(), anchor.minX(), anchor.maxX(),
                    anchor.width() <= 0) &&
           overlaps(screen.minY(), screen.maxY(), anchor.minY(), anchor.maxY(),
                    anchor.height() <= 0);
}

} // namespace

void CardView::paintEvent(QPaintEvent*) {
    const Palette& palette = palette_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is drawn around the first direct child, which is the content; what lies outside its
    // geometry is margin for the shadow.
    const QWidget* content = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const QRectF card = content ? QRectF(content->geometry()) : QRectF();
    const double r = palette.flyoutRadius;
    // Shadows fall downwards on screen: (0, −8) and (0, −1) with y up.
    softShadow(p, palette, card, r, {0, 8}, 24, 0.45);
    softShadow(p, palette, card, r, {0, 1}, 3, 0.4);
    QPainterPath path;
    path.addRoundedRect(card, r, r);
    p.fillPath(path, palette.bar);
    if (palette.bevel) {
        Canvas c{p, double(height())};
        // Counts y from the bottom: content 100 high at y = 16 in a view of 121 gets an origin of
        // 5.
        const Rect unflipped{card.x(), height() - card.bottom(), card.width(), card.height()};
        p.setRenderHint(QPainter::Antialiasing, false);
        drawClassicBevel(c, palette, false, unflipped);
    } else {
        p.setPen(QPen(palette.barEdge, 1));
        p.setBrush(Qt::NoBrush);
        // The outline runs half a unit inside the fill, so its radius shrinks by as much; square
        // corners stay at 0.
        const double edge = std::max(r - 0.5, 0.0);
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), edge, edge);
    }
}

// The margins belong to the panel's window, so the monitor for other apps does not hear a click
// there; it is treated as a click outside instead.
void CardView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QWidget* content = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!content || !content->geometry().contains(event->position().toPoint()))
        onClickOutside();
}

Flyout::Flyout(QWidget* content, Toolkit& toolkit)
    : Panel(toolkit)
    , content_(content)
    , card_(new CardView(toolkit.palette, this)) {
    setLevel(level::popUpMenu);
    content_->setParent(card_);
    card_->onClickOutside = [this] { close(); };
    // The content must have its size by now, as the panel is measured from it.
    resize({double(content_->width()), double(content_->height())});
}

Flyout::~Flyout() {
    // A flyout destroyed while open has not been through `close`, so its monitor is still
    // registered.
    if (clickMonitor_)
        desktop().removeMonitor(*clickMonitor_);
}

void Flyout::resizeEvent(QResizeEvent* event) {
    card_->setGeometry(rect());
    Panel::resizeEvent(event);
}

double Flyout::anchorX(const Rect& anchor) const {
    return anchor.midX() - content_->width() / 2.0;
}

void Flyout::resize(Size size) {
    content_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    setContentSize({size.width + 2 * sideMargin, size.height + awayMargin + nearMargin});
    card_->setGeometry(rect());
    card_->update();
    // Once the flyout has been placed, a new size is placed against the same anchor again, which
    // keeps the gap to it; before that the content just gets a provisional spot.
    if (anchor_)
        position(*anchor_);
    else
        content_->move(static_cast<int>(sideMargin), static_cast<int>(nearMargin));
}

// Above an anchor from y = 0 to 48 the panel starts at 49 and the card at 54, which is the gap of
// 6. Below an anchor, the panel's top ends 1 under it.
void Flyout::position(const Rect& anchor) {
    anchor_ = anchor;
    const double w = content_->width();
    const double h = content_->height();
    double x = anchorX(anchor);
    for (const Rect& screen : desktop().screens())
        if (flyoutMeetsScreen(screen, anchor)) {
            // Keeps the card, not its shadow margins, 6 inside the first screen that meets the
            // anchor: a card 200 wide on a screen ending at 1440 starts at 1234 at most. The right
            // edge is applied last and wins if the card is too wide. With no such screen, x stays
            // as it is.
            x = std::max(x, screen.minX() + screenInset);
            x = std::min(x, screen.maxX() - w - screenInset);
            break;
        }
    downward_ = opensDownward();
    const double contentY = downward_ ? awayMargin : nearMargin;
    const double panelHeight = h + awayMargin + nearMargin;
    // Qt places children from the top: the content's unflipped origin y
    // counts from the panel's bottom.
    content_->move(static_cast<int>(sideMargin), static_cast<int>(panelHeight - contentY - h));
    card_->update();
    const double y = downward_ ? anchor.minY() - anchorGap - h - awayMargin
                               : anchor.maxY() + anchorGap - nearMargin;
    placed_ = {x - sideMargin, y, w + 2 * sideMargin, panelHeight};
    setFrame(placed_);
}

void Flyout::present() {
    const Rect f = placed_;
    const bool reduce = desktop().reduceMotion();
    // Made transparent before it is ordered in, so that it does not flash at full strength.
    setAlphaValue(0);
    if (!reduce)
        setFrameOrigin({f.minX(), downward_ ? f.minY() + slide : f.minY() - slide});
    if (takesKey())
        makeKeyAndOrderFront();
    else
        orderFront();
    const Rect from = frame();
    QPointer<Flyout> self(this);
    // Stopping a fade-out runs its completion, which orders the window out unless `isOpen_` is
    // set; `openSteps` therefore sets it before calling here.
    auto previous = std::exchange(animation_, nullptr);
    if (previous)
        previous->stop();
    animation_ = AnimationGroup::run(desktop(), appearDuration, AnimationGroup::Timing::easeOut,
                                     {{[self](double t) {
                                          if (self)
                                              self->setAlphaValue(t);
                                      }},
                                      {[self, from](double t) {
                                           // Towards where the flyout is placed now: placing it
                                           // again while it slides in moves the end.
                                           if (self)
                                               self->setFrameOrigin(
                                                   {lerp(from.minX(), self->placed_.minX(), t),
                                                    lerp(from.minY(), self->placed_.minY(), t)});
                                       },
                                       true}});
}

void Flyout::openSteps() {
    willOpen();
    isOpen_ = true;
    present();
    QPointer<Flyout> self(this);
    // The handler may outlive the flyout, so it holds a guarded pointer that turns null.
    const std::uint64_t token = desktop().addGlobalMouseDownMonitor([self] {
        if (self)
            self->close();
    });
    // A token of 0 means no monitor was given, so there is none to remove later.
    if (token != 0)
        clickMonitor_ = token;
    onOpenChange();
}

void Flyout::open(const Rect& anchor) {
    if (isOpen_) {
        // Already open: placed again, prepared again, nothing else.
        position(anchor);
        willOpen();
        return;
    }
    position(anchor);
    openSteps();
}

void Flyout::toggle(const Rect& anchor, bool guarded) {
    if (isOpen_) {
        close();
        return;
    }
    // Ignores an opening that comes within `reopenGuard` of the last close, so a click whose press
    // has just closed the flyout does not bring it back.
    if (guarded && desktop().now() - closedAt_ < reopenGuard)
        return;
    open(anchor);
}

// Unlike `open`, this leaves an open flyout's preparation alone and just moves it.
void Flyout::openOrMove(const Rect& anchor) {
    const bool wasOpen = isOpen_;
    position(anchor);
    if (!wasOpen)
        openSteps();
}

void Flyout::close() {
    if (!isOpen_)
        return;
    // Changed before the hooks below run, so a `close` called from one of them returns at once.
    isOpen_ = false;
    closedAt_ = desktop().now();
    if (clickMonitor_) {
        desktop().removeMonitor(*clickMonitor_);
        clickMonitor_.reset();
    }
    didClose();
    onOpenChange();
    QPointer<Flyout> self(this);
    auto previous = std::exchange(animation_, nullptr);
    if (previous)
        previous->stop();
    animation_ = AnimationGroup::run(desktop(), fadeOutDuration,
                                     AnimationGroup::Timing::easeInEaseOut, {{[self](double t) {
                                         if (self)
                                             self->setAlphaValue(1 - t);
                                     }}},
                                     [self] {
                                         // This also runs when a reopening cuts the fade short;
                                         // the window must then stay on screen.
                                         if (self && !self->isOpen_)
                                             self->orderOut();
                                     });
}

} // namespace dovrane::ui
