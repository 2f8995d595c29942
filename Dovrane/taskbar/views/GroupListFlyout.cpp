/*
 * Builds and runs the pop-up list of a bar button. `show` takes the buttons, rebuilds the rows
 * only when the buttons or the source differ from those last built, then fits the panel to the
 * room beside the anchor. Each row keeps its own copy of its button and calls back into `activate`
 * when clicked. Hover and keyboard selection are separate row states that together decide a row's
 * background and its close button. Heading, rows and the "New window" entry are children of the
 * list widget, so the raw pointers kept to them last only until the next rebuild.
 */
#include "taskbar/views/GroupListFlyout.h"

#include "taskbar/views/BarView.h"
#include "ui/FlyoutControls.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace dovrane::taskbar {

using ui::Palette;

namespace {

/// The flyout's content: the scrolling list, 6 pt in from every edge.
class GroupListContent : public QWidget {
public:
    GroupListContent() {
        // The width of 300 less 6 on each side leaves 288, exactly a row's width, so nothing has
        // to scroll sideways. The height of 12 is the two insets with no list between them yet.
        resize(int(GroupListFlyout::contentWidth), 12);
        QScrollArea* scroll = scroll_ = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setAttribute(Qt::WA_TranslucentBackground);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet("QScrollArea { background: transparent; }");
        // A hidden widget gets its resize event only when it is shown, so the first placing is
        // done by hand.
        place();
    }

    QScrollArea* scroll() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() { scroll_->setGeometry(rect().adjusted(6, 6, -6, -6)); }
    QScrollArea* scroll_ = nullptr;
};

// Tells open windows from the other kinds of entry, which the rows treat as pinned.
bool listsWindow(const TaskbarButton& b) {
    return std::holds_alternative<TaskbarButton::Window>(b.kind);
}

} // namespace

// ---- GroupRow

GroupRow::GroupRow(const Palette& palette, const TaskbarButton& button, ButtonFaces& faces,
                   GroupListActions& actions, std::function<void()> activate, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , button_(button)
    , actions_(actions)
    , activate_(std::move(activate)) {
    // Name and icon are read once; a changed button gets a new row through `rebuild`, not an
    // update of this one.
    title_ = QString::fromStdString(faces.buttonName(button_));
    icon_ = BarView::iconImage(faces.buttonIcon(button_), 16);
    closeButton_ = new ui::CloseButton(
        palette_, ui::symbolImage("xmark", 11, palette_.text), QString(), tr("Close window"),
        [this] { closeWindow(); }, this);
    // In a row of 288 by 34 this gives x 262 and y 7, which leaves 6 to the right of the button
    // and centres it vertically.
    closeButton_->setGeometry(int(width - 26), int((height - 20) / 2), 20, 20);
    // Matches both state flags being false, since the setters return early when nothing changes.
    // Qt also shows children along with their parent unless they were hidden explicitly, as here.
    closeButton_->hide();
    setAccessibleName(button_.isMinimised && listsWindow(button_) ? tr("%1, minimised").arg(title_)
                                                                  : title_);
    setToolTip(title_);
    resize(int(width), int(height));
}

bool GroupRow::isPinned() const {
    return !listsWindow(button_);
}

void GroupRow::updateCloseButton() {
    // `paintEvent` reads this visibility to decide where the title must end, so the setters call
    // this before they ask for a redraw.
    closeButton_->setHidden(isPinned() || (!hovering_ && !isSelected_));
}

void GroupRow::setHovering(bool hovering) {
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    updateCloseButton();
    ui::fadeRedraw(this);
}

void GroupRow::setSelected(bool selected) {
    if (isSelected_ == selected)
        return;
    isSelected_ = selected;
    updateCloseButton();
    ui::fadeRedraw(this);
}

// Only asks for the window to be closed. The row itself stays until `show` is next called with a
// list that lacks it.
bool GroupRow::closeWindow() {
    const auto* window = std::get_if<TaskbarButton::Window>(&button_.kind);
    if (!window)
        return false;
    actions_.closeWindow(window->id);
    return true;
}

void GroupRow::enterEvent(QEnterEvent*) {
    setHovering(true);
}

void GroupRow::leaveEvent(QEvent*) {
    setHovering(false);
}

void GroupRow::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes Qt send the release to this row too, even if the pointer has left
    // it by then. An ignored press would go on to the parent.
    event->accept();
}

void GroupRow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate_();
}

void GroupRow::paintEvent(QPaintEvent*) {
    const Palette& p = palette_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::Canvas c{painter, double(QWidget::height())};
    const Rect bounds{0, 0, double(QWidget::width()), double(QWidget::height())};
    const bool active = button_.isActive;
    const bool minimised = button_.isMinimised && listsWindow(button_);

    // Being active sets the colour family, and hover or selection picks the stronger shade within
    // it. A hovered active row thus looks like a selected active one, and a selected row that is
    // not active looks the same with or without the pointer. With none of the three, nothing is
    // filled.
    std::optional<QColor> background;
    if (hovering_)
        background = active ? p.btnActiveHover : isSelected_ ? p.rowSelected : p.rowHover;
    else if (active)
        background = isSelected_ ? p.btnActiveHover : p.btnActive;
    else if (isSelected_)
        background = p.rowSelected;
    if (background) {
        QPainterPath path;
        path.addRoundedRect(c.toQt(bounds), p.radius, p.radius);
        painter.fillPath(path, *background);
    }
    if (active) {
        QPainterPath bar;
        // In a row 34 high the bar is 12 tall, from 11 to 23, and so vertically centred.
        bar.addRoundedRect(c.toQt({3, 11, 2, bounds.height() - 22}), 1, 1);
        painter.fillPath(bar, p.accentColour());
    }
    if (icon_) {
        painter.setOpacity(minimised ? 0.55 : 1);
        painter.drawImage(c.toQt({8, std::round(bounds.midY() - 8), 16, 16}), *icon_);
        painter.setOpacity(1);
    }

    // The x where the title must stop. Without the close button it is 288 - 8 = 280, less the
    // "Minimised" text and a further 8 if there is one; with the button at 262 it is 254. The
    // button therefore takes the place of the "Minimised" text while it is visible.
    double right = bounds.maxX();
    if (closeButton_->isHidden()) {
        right -= 8;
        if (minimised) {
            const QFont font = ui::systemFont(11, ui::Weight::medium);
            const QFontMetricsF metrics(font);
            const QString text = tr("Minimised");
            const double w = metrics.horizontalAdvance(text);
            const double h = metrics.height();
            painter.setFont(font);
            painter.setPen(p.textDim);
            painter.drawText(c.toQt({right - w, bounds.midY() - h / 2, w, h}),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
            right -= w + 8;
        }
    } else {
        right = closeButton_->geometry().left() - 8;
    }

    const QFont font = active ? p.font(13, p.bevel ? ui::Weight::bold : ui::Weight::semibold)
                              : p.font(13, ui::Weight::regular);
    const QFontMetricsF metrics(font);
    const double line = std::ceil(metrics.ascent() + metrics.descent());
    painter.setFont(font);
    painter.setPen(active ? p.textStrong : minimised ? p.textDim : p.text);
    // The title starts at 34, past the icon that spans 8 to 24. The clamp keeps the width from
    // going negative if a translated "Minimised" is very long.
    const double w = std::max(0.0, right - 34);
    painter.drawText(c.toQt({34, bounds.midY() - line / 2, w, line}),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title_, Qt::ElideRight, w));
}

// ---- GroupListFlyout

GroupListFlyout::GroupListFlyout(ui::Toolkit& toolkit, GroupListActions& actions,
                                 ButtonFaces& faces)
    : ui::Flyout(new GroupListContent, toolkit)
    , actions_(actions)
    , faces_(faces)
    , list_(new ui::FlippedView)
    , scroll_(static_cast<GroupListContent*>(content())->scroll()) {
    list_->resize(int(GroupRow::width), 0);
    // The scroll area now owns the list. It does not resize the list to fit, so `rebuild` has to
    // set the list's height itself.
    scroll_->setWidget(list_);
    // Has to follow `setWidget`, which turns background filling on for the widget it is given.
    list_->setAutoFillBackground(false);
    setWindowTitle("Group list");
}

GroupListFlyout::~GroupListFlyout() = default;

QString GroupListFlyout::heading() const {
    // A string as the source means a group of one app, named by its bundle ID when there are no
    // buttons to ask about. Otherwise only windows count: three windows and two pinned apps read
    // "3 more windows", and pinned apps alone read "Pinned apps".
    if (source_ && std::holds_alternative<std::string>(*source_)) {
        const std::string& bundleID = std::get<std::string>(*source_);
        const QString name =
            shown_.empty()
                ? QString::fromStdString(bundleID)
                : QString::fromStdString(faces_.appName(BarItem(BarItem::Group{bundleID, shown_})));
        return tr("%1 · %2 windows").arg(name).arg(shown_.size());
    }
    const auto n = std::count_if(shown_.begin(), shown_.end(), listsWindow);
    if (n == 0)
        return tr("Pinned apps");
    if (n == 1)
        return tr("1 more window");
    return tr("%1 more windows").arg(n);
}

void GroupListFlyout::show(const std::vector<TaskbarButton>& buttons,
                           std::optional<ListSource> source, const Rect& anchor) {
    // No source means that the earlier one stays, so a caller can refresh with buttons alone.
    if (source)
        source_ = std::move(source);
    // An unchanged list keeps its widgets and with them the keyboard selection. The source is
    // compared as well, because the heading and the "New window" entry depend on it.
    if (buttons != shown_ || source_ != shownSource_)
        rebuild(buttons);

    const double wanted = list_->height() + 12;
    double room = wanted;
    const std::vector<Rect> frames = desktop().screens();
    const std::vector<Rect> visible = desktop().visibleFrames();
    // The two lists are matched by index. If no screen touches the anchor, `room` stays at the
    // wanted height.
    for (std::size_t i = 0; i < frames.size() && i < visible.size(); ++i)
        if (frames[i].intersects(anchor)) {
            // Here y grows upwards: under a bar at the top the list has the space below the
            // anchor, otherwise the space above it. The 12 keeps it clear of the far edge.
            room = toolkit().barIsAtTop() ? anchor.minY() - visible[i].minY() - 12
                                          : visible[i].maxY() - anchor.maxY() - 12;
            break;
        }
    // A heading and one row need 26 + 34 + 12 = 72, which is `minHeight`. With a wanted height of
    // 419 and room for 200 the panel is 200 high and scrolls; with no rows at all it stays at 38,
    // since the wanted height is the upper limit.
    const double height = std::min(std::max(minHeight, room), wanted);
    resize({contentWidth, height});
    position(anchor);
    // Rows can come to lie under a pointer that has not moved, so hover is worked out here from
    // its position.
    refreshHover();
}

void GroupListFlyout::rebuild(const std::vector<TaskbarButton>& buttons) {
    ++rebuilds_;
    // Set before anything is built, because `heading` and the loop below read it.
    shown_ = buttons;
    shownSource_ = source_;
    selected_.reset();
    // Direct children are enough, as each takes its own children with it. The pointers in `rows_`
    // and `newWindow_` dangle from here until they are cleared below.
    for (QWidget* child : list_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    rows_.clear();
    newWindow_ = nullptr;

    const Palette& p = look();
    heading_ = new QLabel(list_);
    const QFont font = ui::systemFont(12, ui::Weight::semibold);
    heading_->setFont(font);
    QPalette colours = heading_->palette();
    colours.setColor(QPalette::WindowText, p.textDim);
    heading_->setPalette(colours);
    heading_->setGeometry(8, 5, 272, 16);
    heading_->setText(QFontMetricsF(font).elidedText(heading(), Qt::ElideRight, 272));
    // A widget added to a parent that is already visible stays hidden until it is shown, so each
    // one built here is shown by hand. This matters when the list changes while open.
    heading_->show();

    int y = 26;
    for (const TaskbarButton& b : shown_) {
        // The callback captures the button by value, because `b` refers into `shown_`, which the
        // next rebuild replaces.
        auto* row = new GroupRow(
            p, b, faces_, actions_, [this, b] { activate(b); }, list_);
        row->setGeometry(0, y, int(GroupRow::width), int(GroupRow::height));
        row->show();
        rows_.push_back(row);
        y += int(GroupRow::height);
    }
    // For a group of two windows the rows end at 26 + 68 = 94, the line lies at 98, the entry
    // starts at 103 and the list is 135 high.
    if (source_ && std::holds_alternative<std::string>(*source_)) {
        y += 4;
        auto* line = new ui::Hairline(p, list_);
        line->setGeometry(2, y, 284, 1);
        line->show();
        y += 1 + 4;
        const BarItem::Group group{std::get<std::string>(*source_), shown_};
        newWindow_ = new ui::FlyoutButton(
            p, ui::symbolImage("plus", 14, p.text), tr("New window"), std::nullopt,
            [this, group] { actions_.newWindow(group); }, list_);
        newWindow_->setCaption(tr("Middle-click"));
        newWindow_->setGeometry(0, y, int(GroupRow::width), 32);
        newWindow_->show();
        y += 32;
    }
    list_->resize(int(GroupRow::width), y);
}

void GroupListFlyout::refreshHover() {
    if (desktop().screens().empty())
        return;
    const QPoint global = qtPoint(desktop().pointer());
    // When the flyout is off screen this clears the hover of every row.
    for (GroupRow* row : rows_)
        row->setHovering(isOnScreen() && row->rect().contains(row->mapFromGlobal(global)));
}

void GroupListFlyout::moveSelection(int delta) {
    if (rows_.empty())
        return;
    std::size_t next;
    // The first Down picks the top row and the first Up the bottom one. After that the index is
    // clamped: with three rows, Down on index 2 stays at 2. The sum is signed because an unsigned
    // 0 - 1 would wrap round to a huge index.
    if (!selected_)
        next = delta >= 1 ? 0 : rows_.size() - 1;
    else
        next = std::size_t(std::clamp<long long>(static_cast<long long>(*selected_) + delta, 0,
                                                 static_cast<long long>(rows_.size()) - 1));
    selected_ = next;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setSelected(i == next);
    scroll_->ensureWidgetVisible(rows_[next], 0, 0);
}

// The reference points into a row or into that row's callback, so closing must not rebuild the
// list before the action has run.
void GroupListFlyout::activate(const TaskbarButton& button) {
    close();
    actions_.activate(button);
}

void GroupListFlyout::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The index is in range, as `moveSelection` clamps it and `rebuild` resets it. Without a
        // selection the key is swallowed and the list stays open.
        if (selected_)
            activate(rows_[*selected_]->button());
        return;
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Down:
        moveSelection(1);
        return;
    case Qt::Key_Up:
        moveSelection(-1);
        return;
    default:
        ui::Flyout::keyPressEvent(event);
    }
}

} // namespace dovrane::taskbar
