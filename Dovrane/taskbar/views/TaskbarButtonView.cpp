/*
 * Draws a task button and turns pointer and drag events into calls on the actions, the preview
 * reports and the bar that holds it. Setters store a value and ask for a repaint where painting
 * depends on it; those that affect the text also renew the accessible name and tool tip. A left
 * press sets pressing_ and dragStart_; movement past the threshold trades pressing_ for dragging_,
 * so a release ends as a click or as a reorder. Rectangles are unflipped: minY is the lower edge.
 */
#include "taskbar/views/TaskbarButtonView.h"

#include "taskbar/views/BarView.h"
#include "taskbar/views/IconButton.h"
#include "ui/Desktop.h"
#include "ui/MenuAction.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace dovrane::taskbar {

using ui::Palette;

namespace {

/// The Shift bit of the Mac's modifier flags.
constexpr std::uint64_t shiftFlag = 0x20000;

void capsule(ui::Canvas& c, const Rect& r, const QColor& colour) {
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(colour);
    const double radius = r.height() / 2;
    c.painter.drawRoundedRect(c.toQt(r), radius, radius);
    c.painter.restore();
}

void roundedFill(ui::Canvas& c, const Rect& r, double radius, const QColor& colour) {
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(colour);
    c.painter.drawRoundedRect(c.toQt(r), radius, radius);
    c.painter.restore();
}

// Paints the farthest edge first, so that nearer ones cover it. Each strip starts 3 points inside
// the face and sticks out 3 * k: for k = 1 it is 6 wide with 3 showing, for k = 2 it is 9 wide
// with 6 showing and 4 shorter than the face at either end.
void drawStackedEdges(ui::Canvas& c, const Palette& p, const Rect& f) {
    const auto& edges = p.stackEdges;
    for (std::size_t i = edges.size(); i-- > 0;) {
        const double k = double(i + 1);
        roundedFill(c, {f.maxX() - 3, f.minY() + 2 * k, 3 * k + 3, f.height() - 4 * k}, 3,
                    edges[i]);
    }
}

void drawBadge(ui::Canvas& c, const Palette& p, const QString& text, const QColor& ring,
               const Rect& icon) {
    const Rect r = badgeRect(text, icon);
    capsule(c, {r.minX() - 1.5, r.minY() - 1.5, r.width() + 3, r.height() + 3}, ring);
    capsule(c, r, ui::style::badgeRed());
    if (text.isEmpty())
        return;
    c.painter.save();
    c.painter.setFont(ui::style::badgeFont());
    c.painter.setPen(p.glyphOnColour);
    c.painter.drawText(c.toQt(r), Qt::AlignCenter, text);
    c.painter.restore();
}

double drawCountChip(ui::Canvas& c, const Palette& p, int count, bool active, double right,
                     double midY) {
    const double w = countChipWidth(count);
    const Rect r{right - w, midY - 8, w, 16};
    roundedFill(c, r, p.radius, active ? p.chipActive : p.chip);
    c.painter.save();
    c.painter.setFont(ui::style::countFont());
    c.painter.setPen(p.chipText);
    c.painter.drawText(c.toQt(r), Qt::AlignCenter, QString::number(count));
    c.painter.restore();
    return w;
}

} // namespace

// The dot reaches 3 points past the icon's right side and 2 above its top. A capsule keeps its
// right edge 7 points past the icon and grows to the left: a text 15.3 wide gives 16 + 6 = 22, so
// it starts 15 points before the icon's right side.
Rect badgeRect(const QString& text, const Rect& icon) {
    if (text.isEmpty())
        return {icon.maxX() - 5, icon.maxY() - 6, 8, 8};
    const double w = std::max(
        std::ceil(QFontMetricsF(ui::style::badgeFont()).horizontalAdvance(text)) + 6, 14.0);
    return {icon.maxX() + 7 - w, icon.minY() - 4, w, 14};
}

// A text 6.4 wide gives 7 + 8 = 15, raised to 16; one 13.2 wide gives 14 + 8 = 22.
double countChipWidth(int count) {
    const double text =
        QFontMetricsF(ui::style::countFont()).horizontalAdvance(QString::number(count));
    return std::max(std::ceil(text) + 8, 16.0);
}

TaskbarButtonView::TaskbarButtonView(ui::Toolkit& toolkit, PreviewReports& previews, BarItem item,
                                     TaskButtonActions& actions, QWidget* parent)
    : QWidget(parent)
    , toolkit_(toolkit)
    , previews_(previews)
    , item_(std::move(item))
    , actions_(actions) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAcceptDrops(true);
    resize(0, 0);
    refreshLabel();
}

bool TaskbarButtonView::isLauncher() const {
    const auto* single = std::get_if<BarItem::Single>(&item_.kind);
    return single && std::holds_alternative<TaskbarButton::Pinned>(single->button.kind);
}

bool TaskbarButtonView::isGroup() const {
    return std::holds_alternative<BarItem::Group>(item_.kind);
}

// The pointer leads into item_, so do not keep it past a setItem that replaces the item. A kind
// that is not a Group must be a Single, or std::get throws.
const std::string* TaskbarButtonView::appID() const {
    if (const auto* group = std::get_if<BarItem::Group>(&item_.kind))
        return &group->bundleID;
    const auto& id = std::get<BarItem::Single>(item_.kind).button.bundleID;
    return id ? &*id : nullptr;
}

void TaskbarButtonView::setItem(const BarItem& item) {
    if (item == item_)
        return;
    item_ = item;
    update();
    refreshLabel();
}

void TaskbarButtonView::setTitle(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    update();
    refreshLabel();
}

void TaskbarButtonView::setIcon(std::optional<QImage> icon) {
    icon_ = std::move(icon);
    update();
}

// No value means no badge, while an empty text draws the dot; the two compare as different.
void TaskbarButtonView::setBadge(std::optional<QString> badge) {
    if (badge == badge_)
        return;
    badge_ = std::move(badge);
    update();
}

void TaskbarButtonView::setOpen(bool open) {
    if (open == isOpen_)
        return;
    isOpen_ = open;
    update();
}

void TaskbarButtonView::setShowLabel(bool show) {
    if (show == showLabel_)
        return;
    showLabel_ = show;
    update();
}

void TaskbarButtonView::setIconSide(double side) {
    if (side == iconSide_)
        return;
    iconSide_ = side;
    update();
}

// No repaint, since painting does not read this flag; it just takes the tool tip away while a
// preview shows.
void TaskbarButtonView::setPreviewing(bool previewing) {
    if (previewing == previewing_)
        return;
    previewing_ = previewing;
    refreshLabel();
}

void TaskbarButtonView::setAlpha(double alpha) {
    if (alpha == alpha_)
        return;
    alpha_ = alpha;
    update();
}

QString TaskbarButtonView::label() const {
    if (const auto* group = std::get_if<BarItem::Group>(&item_.kind))
        return tr("%1, %2 windows").arg(title_).arg(group->buttons.size());
    return title_;
}

void TaskbarButtonView::refreshLabel() {
    setAccessibleName(label());
    setToolTip(previewing_ ? QString() : label());
}

void TaskbarButtonView::accessibilityPress() {
    actions_.click(item_, false, place());
}

ButtonPlace TaskbarButtonView::place() const {
    if (BarView* b = bar())
        return b->placeOf(*this);
    return {};
}

BarView* TaskbarButtonView::bar() const {
    return qobject_cast<BarView*>(parentWidget());
}

void TaskbarButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(alpha_);
    ui::Canvas c{painter, double(height())};
    const Palette& p = toolkit_.palette;
    const bool launcher = isLauncher();
    const bool group = isGroup();

    // Leaves 4 points below the face and 3 above it: a button 44 high has a face 37 high. A group
    // gives up 6 more on the right as room for its stacked edges.
    Rect f{0, 4, double(width()), height() - 7.0};
    if (group) {
        f.size.width -= 6;
        drawStackedEdges(c, p, f);
    }
    // The first state that holds wins: pressed, open, active, hovered, at rest. A launcher has no
    // colour at rest, and when open it takes the hover colour instead of the pressed one.
    const std::optional<QColor> base = launcher ? std::nullopt : std::optional<QColor>(p.btn);
    std::optional<QColor> colour;
    if (pressing_)
        colour = p.btnPressed;
    else if (isOpen_)
        colour = base ? p.btnPressed : p.btnHover;
    else if (item_.isActive)
        colour = hovering_ ? p.btnActiveHover : p.btnActive;
    else if (hovering_)
        colour = p.btnHover;
    else
        colour = base;
    if (colour && insideGlass(this))
        if (const auto overlay = ui::hoverColour(p, *colour))
            colour = overlay;
    ui::drawButtonFace(c, p, colour, item_.isActive || pressing_ || isOpen_, f);

    const double s = iconSide_;
    const bool labelled = showLabel_ && !launcher;
    const Rect icon{labelled ? f.minX() + 8 : f.midX() - s / 2, f.midY() - s / 2, s, s};
    if (icon_) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // setOpacity replaces the painter's value instead of multiplying it, so alpha_ is included
        // again: a minimised window's icon at alpha 0.5 is drawn at 0.275.
        painter.setOpacity(alpha_ * (item_.isMinimised ? 0.55 : 1));
        painter.drawImage(c.toQt(icon), *icon_);
        painter.restore();
    }
    if (badge_)
        drawBadge(c, p, *badge_, colour.value_or(p.bar), icon);
    if (item_.isActive && p.underline)
        roundedFill(c, {f.midX() - 8, f.minY() + 1, 16, 2}, 1, p.accentColour());
    if (!labelled)
        return;

    double right = f.maxX() - 8;
    // For a group 160 wide with an 18-point icon, the face is 154 wide and `right` starts at 146;
    // a chip 16 wide and its gap of 8 bring it to 122. The label starts at 34, which leaves it 88
    // points.
    if (const auto* g = std::get_if<BarItem::Group>(&item_.kind))
        right -= drawCountChip(c, p, int(g->buttons.size()), item_.isActive, right, f.midY()) + 8;
    const QFont font = item_.isActive
                           ? p.font(13, p.bevel ? ui::Weight::bold : ui::Weight::semibold)
                           : p.font(13, ui::Weight::regular);
    const QFontMetricsF metrics(font);
    const double h = std::ceil(metrics.ascent() + metrics.descent());
    const double x = icon.maxX() + 8;
    if (right <= x)
        return;
    painter.setFont(font);
    painter.setPen(item_.isActive ? p.textStrong : item_.isMinimised ? p.textDim : p.text);
    const QString text = metrics.elidedText(title_, Qt::ElideRight, right - x);
    painter.drawText(c.toQt({x, f.midY() - h / 2, right - x, h}), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
}

// Reported while the button still exists. The reports object is called here, so it must outlive
// the buttons.
TaskbarButtonView::~TaskbarButtonView() {
    previews_.forget(*this);
}

void TaskbarButtonView::enterEvent(QEnterEvent*) {
    if (!hovering_) {
        hovering_ = true;
        ui::fadeRedraw(this);
    }
    previews_.entered(*this);
}

// Losing the pointer cancels the press, so a later release is no click. dragStart_ stays, so the
// same press can still become a drag.
void TaskbarButtonView::leaveEvent(QEvent*) {
    if (hovering_) {
        hovering_ = false;
        ui::fadeRedraw(this);
    }
    previews_.exited(*this);
    if (pressing_) {
        pressing_ = false;
        update();
    }
}

// A middle press does nothing yet; its release closes the previews and asks for the new window. A
// leaving button still closes the previews but gives neither menu nor press.
void TaskbarButtonView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::MiddleButton)
        previews_.dismiss();
    if (!leaving_ && event->button() == Qt::RightButton) {
        toolkit_.presentMenu(menuOf(actions_.contextMenu(item_.kind)),
                             event->globalPosition().toPoint());
        return;
    }
    if (leaving_ || event->button() != Qt::LeftButton)
        return;
    if (!pressing_) {
        pressing_ = true;
        update();
    }
    // Scene x is measured in the window, so it stays comparable while the button moves; a position
    // within the button would shift with each move.
    dragStart_ = {event->scenePosition().x(), double(x())};
}

void TaskbarButtonView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragStart_ || !parentWidget())
        return;
    const double dx = event->scenePosition().x() - dragStart_->first;
    if (!dragging_) {
        if (std::abs(dx) <= dragThreshold)
            return;
        dragging_ = true;
        if (pressing_) {
            pressing_ = false;
            update();
        }
        raise();
    }
    // Keeps the button inside its parent. Started at x = 100, a dx of 30 puts it at 130; in a
    // parent 800 wide, a button 160 wide stops at 640.
    const double limit = parentWidget()->width() - width();
    move(int(std::lround(std::min(limit, std::max(0.0, dragStart_->second + dx)))), y());
    if (BarView* b = bar())
        b->moveButton(*this, false, b->mapFromGlobal(event->globalPosition()).x());
}

void TaskbarButtonView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (leaving_)
        return;
    if (event->button() == Qt::MiddleButton) {
        previews_.dismiss();
        actions_.newWindow(item_.kind);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared before the branches: mouse tracking also reports moves with no button held, and
    // those must not start a drag.
    dragStart_.reset();
    if (dragging_) {
        dragging_ = false;
        if (BarView* b = bar())
            b->moveButton(*this, true, b->mapFromGlobal(event->globalPosition()).x());
        return;
    }
    if (!pressing_)
        return;
    pressing_ = false;
    update();
    if (rect().contains(event->position().toPoint()))
        actions_.click(item_, (toolkit_.desktop.modifierFlags() & shiftFlag) != 0, place());
}

// Each enter takes a new number, so an older hold no longer matches. If the count goes from 4 to
// 5, the hold keeps 5; a leave or a drop makes it 6, and the hold does nothing. The QPointer
// covers a button deleted during the wait.
void TaskbarButtonView::dragEnterEvent(QDragEnterEvent* event) {
    cancelFileDrag();
    const std::uint64_t token = fileDrag_;
    toolkit_.desktop.after(fileDragHold, [self = QPointer(this), token] {
        if (self && self->fileDrag_ == token)
            self->actions_.activateForDrop(self->item_.kind);
    });
    // Taken so that Qt reports the drag leaving; the drop itself is refused.
    event->acceptProposedAction();
}

void TaskbarButtonView::dragLeaveEvent(QDragLeaveEvent*) {
    cancelFileDrag();
}

// The enter was accepted, so the refusal has to be made here; a file dropped before the hold ends
// also cancels it.
void TaskbarButtonView::dropEvent(QDropEvent* event) {
    cancelFileDrag();
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

} // namespace dovrane::taskbar
