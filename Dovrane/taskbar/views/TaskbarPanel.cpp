/*
 * Keeps one display's bar in place and, with auto-hide, slides it in and out. place() applies the
 * settings: it puts the BarView directly in the panel or inside a GlassView and works out
 * shownFrame_, from which hiddenFrame() follows. The pointer entering the bar calls reveal(),
 * which starts a repeating check; checkHide() sends the bar away and ends that check. hideCheck_
 * holds the number of the current check, or 0 for none, so a timer carrying another number does
 * nothing.
 */
#include "taskbar/views/TaskbarPanel.h"

#include "ui/Flyout.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>

namespace dovrane::taskbar {

namespace {

/// Stands for the platform's glass effect: the palette's tint over what lies
/// behind the bar; views inside it draw the glass faces.
class GlassView : public QWidget {
public:
    GlassView(const ui::Palette& palette, QWidget* parent)
        : QWidget(parent) {
        setProperty(ui::glassProperty, true);
        tint = palette.glassTint;
    }
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tint); }
    void resizeEvent(QResizeEvent*) override {
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child))
                w->setGeometry(rect());
    }
};

// Looks through the whole application, so an open flyout keeps the bar out whichever display it
// belongs to.
bool anyFlyoutOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const auto* flyout = qobject_cast<ui::Flyout*>(w); flyout && flyout->isOpen())
            return true;
    return false;
}

} // namespace

TaskbarPanel::TaskbarPanel(ui::Toolkit& toolkit, const BarView::TrayFactory& trayItems,
                           PreviewReports& previews, const BarScreen& screen,
                           std::uint32_t displayID, const TaskbarPrefs& prefs,
                           const BarActions& actions)
    : ui::Panel(toolkit)
    , displayID_(displayID)
    , bar_(new BarView(toolkit, trayItems, previews, actions, this)) {
    bar_->displayID = displayID;
    bar_->onPointerEntered = [this] { reveal(true); };
    setLevel(ui::level::status);
    place(prefs, screen);
    orderFront();
    bar_->startTray();
}

TaskbarPanel::~TaskbarPanel() = default;

void TaskbarPanel::place(const TaskbarPrefs& prefs, const BarScreen& screen) {
    if (prefs.glass && !glass_) {
        glass_ = new GlassView(look(), this);
        glass_->setGeometry(rect());
        bar_->setParent(glass_);
        glass_->show();
    } else if (!prefs.glass && glass_) {
        // Moved out first, since deleting a widget deletes its children and would take the bar
        // along.
        bar_->setParent(this);
        delete std::exchange(glass_, nullptr);
    }
    bar_->setGeometry(rect());
    // setParent hides a widget, so the bar has to be shown again.
    bar_->show();
    setAttribute(Qt::WA_TranslucentBackground, prefs.glass);
    bar_->setPrefs(prefs);

    position_ = prefs.position;
    const Rect& f = screen.frame;
    // A top bar hangs from the visible frame: with its maxY at 875 and a height of 48, y is 827. A
    // bottom bar stands on the full frame's lower edge.
    shownFrame_ = {f.minX(),
                   prefs.position == BarPosition::bottom
                       ? f.minY()
                       : screen.visibleFrame.maxY() - prefs.height,
                   f.width(), prefs.height};
    setLevel(prefs.position == BarPosition::top && prefs.autoHide ? ui::level::mainMenu - 1
                                                                  : ui::level::status);
    autoHide_ = prefs.autoHide;
    if (!autoHide_) {
        revealed_ = true;
        hideCheck_ = 0;
    }
    // A slide still running would go on setting a frame worked out from the old settings.
    if (slide_)
        slide_->stop();
    setFrame(revealed_ ? shownFrame_ : hiddenFrame());
}

// Leaves `strip` points in view for the pointer to enter. y grows upwards, so a bottom bar moves
// down and a top bar up.
Rect TaskbarPanel::hiddenFrame() const {
    const double by = shownFrame_.height() - strip;
    Rect hidden = shownFrame_;
    hidden.origin.y += position_ == BarPosition::bottom ? -by : by;
    return hidden;
}

void TaskbarPanel::reveal(bool animated) {
    if (!autoHide_)
        return;
    // Armed even when the bar is already revealed, or nothing would check whether to hide it.
    if (hideCheck_ == 0)
        armHideCheck();
    if (revealed_)
        return;
    revealed_ = true;
    slide(animated, shownFrame_);
}

void TaskbarPanel::armHideCheck() {
    hideCheck_ = ++generations_;
    desktop().after(hideCheckInterval, [self = QPointer(this), generation = hideCheck_] {
        if (!self || self->hideCheck_ != generation)
            return;
        self->checkHide();
        // checkHide() sets hideCheck_ to 0 when it hides the bar, which ends the chain; otherwise
        // the next wait gets a new number.
        if (self && self->hideCheck_ == generation)
            self->armHideCheck();
    });
}

void TaskbarPanel::checkHide() {
    if (anyFlyoutOpen())
        return;
    // Tested against the shown frame, so the pointer counts as on the bar even while the panel is
    // still sliding in.
    if (shownFrame_.contains(desktop().pointer()))
        return;
    hideCheck_ = 0;
    revealed_ = false;
    slide(true, hiddenFrame());
}

void TaskbarPanel::slide(bool animated, const Rect& to) {
    if (slide_)
        slide_->stop();
    slide_.reset();
    if (!animated || desktop().reduceMotion()) {
        setFrame(to);
        return;
    }
    // Starts from the frame the panel has now, so a slide cut short turns round where it is.
    const Rect from = ui::Panel::frame();
    QPointer<TaskbarPanel> self(this);
    slide_ = ui::AnimationGroup::run(
        desktop(), slideDuration, ui::AnimationGroup::Timing::easeInEaseOut,
        {{[self, from, to](double t) {
              if (self)
                  self->setFrame({ui::lerp(from.minX(), to.minX(), t),
                                  ui::lerp(from.minY(), to.minY(), t), to.width(), to.height()});
          },
          true}});
}

void TaskbarPanel::close() {
    hideCheck_ = 0;
    if (slide_)
        slide_->stop();
    bar_->stopTray();
    orderOut();
}

void TaskbarPanel::setButtons(std::vector<TaskbarButton> buttons, CombineMode mode) {
    bar_->setButtons(std::move(buttons), mode);
}

std::optional<Rect> TaskbarPanel::startButtonFrame() const {
    const IconButton& start = bar_->start();
    if (start.isHidden())
        return std::nullopt;
    return bar_->placeOf(start).anchor;
}

std::optional<Rect> TaskbarPanel::overflowFrame() const {
    const OverflowButton& more = bar_->more();
    if (more.isHidden())
        return std::nullopt;
    return bar_->placeOf(more).anchor;
}

bool TaskbarPanel::clickVisibleButton(std::size_t n) {
    // Which buttons are visible depends on the layout, so a pending one is done before counting.
    bar_->layoutIfNeeded();
    TaskbarButtonView* view = bar_->visibleButton(n);
    if (!view)
        return false;
    view->accessibilityPress();
    return true;
}

void TaskbarPanel::updateBadges(const std::vector<std::string>& changed) {
    bar_->updateBadges(changed);
}

void TaskbarPanel::resizeEvent(QResizeEvent* event) {
    ui::Panel::resizeEvent(event);
    // The glass view passes its new size on to the bar.
    if (glass_)
        glass_->setGeometry(rect());
    else
        bar_->setGeometry(rect());
}

} // namespace dovrane::taskbar
