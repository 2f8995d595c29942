/*
 * Grows, moves and fades one click-through panel over the place a dragged window would take.
 * show() insets the requested frame, flips it from y-down to screen space and hands alpha and
 * frame steps to animate(), which keeps a single animation group running; hide() fades the panel
 * and then orders it out. Both rely on shown_ to tell whether the preview is up, and on
 * generation_ to let a fade that finishes late see that a newer call has taken the panel over.
 */
#include "windows/views/SnapPreview.h"

#include "ui/Palettes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>

namespace dovrane::windows {

namespace {

/// The panel the card sits in: click-through, never key, the card filling it.
class SnapPreviewPanel : public ui::Panel {
public:
    explicit SnapPreviewPanel(ui::Toolkit& toolkit)
        : ui::Panel(toolkit) {
        setIgnoresMouseEvents(true);
        setWindowTitle("Snap preview");
    }
    bool canBecomeKey() const override { return false; }

protected:
    // The card has no layout, so it follows the panel here, at each size the growing or gliding
    // frame passes through.
    void resizeEvent(QResizeEvent* event) override {
        ui::Panel::resizeEvent(event);
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// The width and height stop at zero: with an inset of 6, a 1000 by 600 frame at the origin becomes
// 988 by 588 at (6, 6), but one 8 wide gets width 0 rather than -4.
Rect snapPreviewInset(const Rect& r, double by) {
    return {r.minX() + by, r.minY() + by, std::max(0.0, r.width() - 2 * by),
            std::max(0.0, r.height() - 2 * by)};
}

// Interpolating origin and size by the same t keeps a shared edge still: a right half growing from
// its 1 wide sliver has the same maxX at every step.
Rect lerpRect(const Rect& from, const Rect& to, double t) {
    return {ui::lerp(from.minX(), to.minX(), t), ui::lerp(from.minY(), to.minY(), t),
            ui::lerp(from.width(), to.width(), t), ui::lerp(from.height(), to.height(), t)};
}

} // namespace

// Holds the palette by reference and reads its colours at each paint, so the palette must outlive
// the card.
PreviewCard::PreviewCard(const ui::Palette& palette, bool reduceTransparency, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , flat_(reduceTransparency) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PreviewCard::paintEvent(QPaintEvent*) {
    const ui::Palette& palette = palette_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(card);
    if (flat_) {
        QColor bar = palette.bar;
        bar.setAlphaF(0.7f);
        painter.fillRect(rect(), bar);
    } else {
        // The heads-up material, dark and see-through (there is no blur of
        // what lies behind here), then the faint white over it.
        painter.fillRect(rect(), palette.previewFill);
        painter.fillRect(rect(), palette.previewSheen);
    }
    painter.setClipping(false);
    QPainterPath border;
    // A 1 wide pen is centred on its path, so half a unit of inset keeps the whole stroke inside
    // the widget. The radius shrinks by the same half, to 7.5, to stay concentric with the fill.
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5,
                          radius - 0.5);
    painter.setPen(QPen(palette.previewEdge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

// The first switch narrows the width and the second the height, so a corner zone passes through
// both and ends as a 1 by 1 point, while maximised meets only the second and becomes a line along
// the top. For a right half at x 500, 500 wide, the sliver is at x 999, 1 wide.
Rect previewSliver(SnapPosition zone, const Rect& frame) {
    using enum SnapPosition;
    Rect r = frame.standardized();
    switch (zone) {
    case leftHalf:
    case topLeft:
    case bottomLeft:
        r.size.width = 1;
        break;
    case rightHalf:
    case topRight:
    case bottomRight:
        r.origin.x = frame.maxX() - 1;
        r.size.width = 1;
        break;
    default:
        break;
    }
    switch (zone) {
    case topLeft:
    case topRight:
    case maximised:
        r.size.height = 1;
        break;
    case bottomLeft:
    case bottomRight:
        r.origin.y = frame.maxY() - 1;
        r.size.height = 1;
        break;
    default:
        break;
    }
    return r;
}

SnapPreview::SnapPreview(ui::Toolkit& toolkit)
    : toolkit_(toolkit)
    , desktop_(toolkit.desktop) {}

SnapPreview::~SnapPreview() {
    // The fade's completion captures this, so a running group must not outlive the preview.
    if (animation_)
        animation_->stop();
}

// Flips y about the first screen: at a height of 900, a rect at y 100 that is 200 high lands at y
// 600, the new origin being its lower edge.
Rect SnapPreview::toScreen(const Rect& r) const {
    const auto screens = desktop_.screens();
    const double height = screens.empty() ? 0 : screens.front().height();
    return {r.minX(), height - r.maxY(), r.width(), r.height()};
}

void SnapPreview::animate(std::vector<ui::AnimationGroup::Step> steps, double duration,
                          ui::AnimationGroup::Timing timing, std::function<void()> completion) {
    // A group still running ends where it is; the new one starts from there,
    // as a second animator on the same properties does.
    if (animation_)
        animation_->stop();
    animation_ = ui::AnimationGroup::run(desktop_, duration, timing, std::move(steps),
                                         std::move(completion));
}

void SnapPreview::show(SnapPosition zone, std::uint32_t window, const Rect& frame) {
    // Drag events in one zone repeat the same frame: nothing to do.
    if (shown_ && *shown_ == frame)
        return;
    const Rect inner = snapPreviewInset(frame, inset);
    const Rect target = toScreen(inner);
    const bool reduceMotion = desktop_.reduceMotion();
    // Raised before animate() stops a running fade, so that fade's completion finds a newer number
    // and leaves the panel on screen.
    ++generation_;
    if (!shown_) {
        // Hidden or fading out: a fresh card, grown from the zone's edge.
        if (!panel_)
            panel_ = std::make_unique<SnapPreviewPanel>(toolkit_);
        // Without this the old card would stay a child of the panel and be stretched along with
        // the new one. On the first show it is null, which delete accepts.
        delete card_;
        card_ = new PreviewCard(toolkit_.palette, desktop_.reduceTransparency(), panel_.get());
        card_->setGeometry(panel_->rect());
        // Qt keeps a child hidden when it is added to a parent already visible, as the panel is in
        // the middle of a fade.
        card_->show();
        panel_->setFrame(reduceMotion ? target : toScreen(previewSliver(zone, inner)));
        panel_->setAlphaValue(0);
        panel_->orderBelow(window);
    }
    // Set only after the branch above has tested it, and kept without the inset so that the next
    // call can compare its own frame directly.
    shown_ = frame;

    QPointer<ui::Panel> panel(panel_.get());
    // Starts from the present alpha, so a change of zone halfway through the fade-in carries on
    // from there instead of blinking back to 0.
    std::vector<ui::AnimationGroup::Step> steps{{[panel, from = panel_->alphaValue()](double t) {
                                                     if (panel)
                                                         panel->setAlphaValue(ui::lerp(from, 1, t));
                                                 },
                                                 false}};
    if (reduceMotion)
        panel_->setFrame(target);
    else
        steps.push_back({[panel, from = panel_->frame(), target](double t) {
                             if (panel)
                                 panel->setFrame(lerpRect(from, target, t));
                         },
                         true});
    animate(std::move(steps), growTime, ui::AnimationGroup::Timing::easeOut);
}

void SnapPreview::hide() {
    if (!shown_)
        return;
    // Cleared before the fade rather than after it, so a show() during the fade takes the
    // fresh-card path and grows from the zone's edge again.
    shown_.reset();
    const std::uint64_t generation = ++generation_;
    QPointer<ui::Panel> panel(panel_.get());
    animate({{[panel, from = panel_->alphaValue()](double t) {
                  if (panel)
                      panel->setAlphaValue(ui::lerp(from, 0, t));
              },
              false}},
            fadeTime, ui::AnimationGroup::Timing::easeInEaseOut, [this, panel, generation] {
                // A show or hide since then owns the panel now.
                if (panel && generation_ == generation)
                    panel->orderOut();
            });
}

} // namespace dovrane::windows
