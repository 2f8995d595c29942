/*
 * Keeps a complete bar on an off-screen stage and paints a scaled picture of it into the strip.
 * Settings enter through setPrefs, which moves the bar into or out of the glass, hands it fresh
 * buttons and ends in layoutNow; that sizes the stage and asks for a repaint, and paintEvent takes
 * the picture from content. An event filter on the stage turns the bar's own redraw requests into
 * repaints of the strip. Showing, hiding and occlusion changes all go through syncTray, the one
 * place here that starts the tray.
 */
#include "settings/pages/TaskbarPreview.h"

#include "DovraneKit/TaskbarButtons.h"
#include "ui/Panel.h"

#include <QEvent>
#include <QPainter>

namespace dovrane::settings {

/// What the preview's bar asks, answered with nothing done: no Start menu,
/// no Show desktop, no overflow list, no previews. Its faces show the
/// sample apps' icons and names and Mail's badge "2".
struct PreviewStrip::Inert final : taskbar::TaskButtonActions,
                                   taskbar::BarButtonActions,
                                   taskbar::BarLayoutActions,
                                   taskbar::ButtonFaces,
                                   taskbar::GroupListActions,
                                   taskbar::QuickLaunchActions,
                                   taskbar::PreviewReports {
    explicit Inert(const Workspace& workspace)
        : workspace(workspace) {}

    // Held by reference, so the workspace has to outlive the strip.
    const Workspace& workspace;

    void click(const BarItem&, bool, const taskbar::ButtonPlace&) override {}
    void newWindow(const BarItem::Kind&) override {}
    void activateForDrop(const BarItem::Kind&) override {}
    void toggleStart(std::optional<std::uint32_t>) override {}
    void toggleDesktop() override {}
    void desktopHover(bool) override {}
    void showOverflow(std::optional<std::uint32_t>) override {}
    void barMouseDown() override {}
    void reorder(const std::vector<std::optional<std::string>>&,
                 const std::vector<std::string>&) override {}

    std::optional<taskbar::AppIcon> buttonIcon(const TaskbarButton& button) override {
        if (!button.bundleID)
            return std::nullopt;
        const auto path = workspace.appPath(*button.bundleID);
        return path ? std::optional(workspace.icon(*path)) : std::nullopt;
    }
    /// As the real bar names a slot: a window by its title, anything else
    /// by its app's name.
    std::string appName(const BarItem& item) override {
        std::optional<std::string> app;
        if (const auto* single = std::get_if<BarItem::Single>(&item.kind)) {
            const TaskbarButton& button = single->button;
            // A window with an empty title falls through to its app's name, so its slot isn't left
            // blank.
            if (std::holds_alternative<TaskbarButton::Window>(button.kind) && !button.title.empty())
                return button.title;
            app = button.bundleID;
        } else {
            // Whatever isn't a Single has to be a Group here, since std::get throws on any other
            // kind.
            app = std::get<BarItem::Group>(item.kind).bundleID;
        }
        if (!app)
            return {};
        // An app with no path is named by its bundle ID; with one, a trailing ".app" is cut, so
        // "Notes.app" (9 characters) is resized to 5 and gives "Notes".
        const auto path = workspace.appPath(*app);
        if (!path)
            return *app;
        std::string name = workspace.displayName(*path);
        if (name.ends_with(".app"))
            name.resize(name.size() - 4);
        return name;
    }
    std::optional<std::string> badge(const std::string& bundleID) override {
        return bundleID == "com.apple.mail" ? std::optional<std::string>("2") : std::nullopt;
    }
    std::optional<taskbar::AppIcon> fileIcon(const std::string& path) override {
        return workspace.icon(path);
    }
    std::string fileName(const std::string& path) override { return workspace.displayName(path); }

    taskbar::BarActions actions() { return {*this, *this, *this, *this, *this, *this}; }
};

namespace {

/// The glass behind the bar: the palette's tint, as the glass effect
/// tints what lies behind it.
class GlassView final : public QWidget {
public:
    GlassView(QColor tint, QWidget* parent)
        : QWidget(parent)
        , tint_(tint) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tint_); }

private:
    QColor tint_;
};

/// Redraws the strip whenever the bar off screen asks to be drawn (a tray
/// item ticking, a button arriving).
class StageWatch final : public QObject {
public:
    StageWatch(QWidget& strip, QObject* parent)
        : QObject(parent)
        , strip_(strip) {}

protected:
    // Only listens: returning false lets the stage handle the event as usual. Several requests
    // before the next paint merge into one, as QWidget::update does.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::LayoutRequest)
            strip_.update();
        return false;
    }

private:
    QWidget& strip_;
};

} // namespace

const std::vector<WindowInfo>& PreviewStrip::samples() {
    static const std::vector<WindowInfo> windows{
        {1, 0, "com.apple.Safari", "Apple", {}, false, false, 1},
        {2, 0, "com.apple.mail", "Inbox", {}, false, true, 1},
        {3, 0, "com.apple.Notes", "Shopping list", {}, true, false, 1},
    };
    return windows;
}

PreviewStrip::PreviewStrip(ui::Toolkit& toolkit, const taskbar::BarView::TrayFactory& trayItems,
                           const Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , inert_(std::make_unique<Inert>(workspace))
    , stage_(std::make_unique<QWidget>())
    , look_(toolkit.palette)
    , tint_(toolkit.palette.glassTint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName("Taskbar preview");
    setMinimumHeight(1);
    // Lets the stage be shown, so that the bar in it counts as visible and asks for redraws,
    // without a window appearing on screen.
    stage_->setAttribute(Qt::WA_DontShowOnScreen);
    stage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    glass_ = new GlassView(tint_, stage_.get());
    glass_->hide();
    // The stage owns the bar as its parent. Since stage_ is declared after inert_, it is destroyed
    // first, so the bar is gone before the object that answers its calls; keep that member order.
    bar_ = new taskbar::BarView(toolkit, trayItems, *inert_, inert_->actions(), stage_.get());
    stage_->installEventFilter(new StageWatch(*this, this));
    setPrefs(TaskbarPrefs{});
}

// The tray is stopped while the bar still exists; the stage and the bar in it are destroyed only
// after this body has run.
PreviewStrip::~PreviewStrip() {
    bar_->stopTray();
}

bool PreviewStrip::barInGlass() const {
    return bar_->parentWidget() == glass_;
}

void PreviewStrip::setPrefs(const TaskbarPrefs& prefs) {
    prefs_ = prefs;
    // The bar moves only when its parent doesn't match the setting yet. QWidget::setParent hides
    // the widget it moves, hence the show() after each move.
    if (prefs.glass && !barInGlass()) {
        bar_->setParent(glass_);
        glass_->show();
        bar_->show();
    } else if (!prefs.glass && barInGlass()) {
        bar_->setParent(stage_.get());
        glass_->hide();
        bar_->show();
    }
    bar_->setPrefs(prefs);
    bar_->setButtons(taskbarButtons(samples(), prefs, 1, {}), prefs.combine);
    layoutNow();
}

// A strip of 400 by 48 gives a content of 500 by 60.
Size PreviewStrip::bounds() const {
    return {width() / scale, height() / scale};
}

// In a content 60 high, a bar of height 40 starts at y 20 when on top and at 0 for any other
// position.
Rect PreviewStrip::barFrame() const {
    const Size b = bounds();
    const double h = prefs_.height;
    return {0, prefs_.position == BarPosition::top ? b.height - h : 0, b.width, h};
}

// Turns barFrame's y round for Qt: in a content 60 high, a 40 high bar on top has maxY 60 and
// lands at 0, one at the bottom has maxY 40 and lands at 20. Inside the glass the bar fills its
// parent, so only the glass takes the frame.
void PreviewStrip::layoutNow() {
    const Size b = bounds();
    stage_->resize(qRound(b.width), qRound(b.height));
    const Rect bar = barFrame();
    // The stage is y down.
    const QRect frame(qRound(bar.minX()), qRound(b.height - bar.maxY()), qRound(bar.width()),
                      qRound(bar.height()));
    if (barInGlass()) {
        glass_->setGeometry(frame);
        bar_->setGeometry(glass_->rect());
    } else {
        bar_->setGeometry(frame);
    }
    update();
}

QImage PreviewStrip::content() {
    bar_->layoutIfNeeded();
    const double ratio = devicePixelRatioF();
    // The image holds device pixels: at ratio 2 a stage of 500 by 60 needs 1000 by 120. Setting
    // the ratio on it lets the painter go on working in stage units.
    QImage image(stage_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(palette().color(QPalette::Window));
    {
        // The inner scope ends the painter before the image is returned.
        QPainter p(&image);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(stage_->size())), look_.window.previewBackdrop);
        // DrawChildren alone leaves out the stage's own window background, which would otherwise
        // paint over the backdrop.
        stage_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

// The content is rendered anew at each paint and squeezed into the strip's rectangle, which is
// what shrinks it to the scale.
void PreviewStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), content());
}

void PreviewStrip::resizeEvent(QResizeEvent*) {
    layoutNow();
}

void PreviewStrip::showEvent(QShowEvent*) {
    stage_->show();
    QWidget* window = this->window();
    // The strip may be shown in a different window than last time, so the old occlusion connection
    // is dropped before the new window is watched. Showing again in the same window keeps the one
    // connection.
    if (window != window_) {
        QObject::disconnect(occlusion_);
        window_ = window;
        if (auto* panel = qobject_cast<ui::Panel*>(window))
            occlusion_ =
                connect(panel, &ui::Panel::occlusionChanged, this, [this](bool) { syncTray(); });
    }
    syncTray();
}

// Passing true stops the tray whatever the panel and isVisible report while the strip is being
// hidden.
void PreviewStrip::hideEvent(QHideEvent*) {
    syncTray(true);
}

void PreviewStrip::syncTray(bool closing) {
    // A window that isn't a ui::Panel gives null here and counts as unseen, so the tray stays
    // stopped in it. The same happens once the window is destroyed, as window_ is a QPointer.
    const auto* panel = qobject_cast<ui::Panel*>(window_.data());
    const bool seen = !closing && panel && panel->occlusionVisible() && isVisible();
    if (seen)
        bar_->startTray();
    else
        bar_->stopTray();
}

} // namespace dovrane::settings
