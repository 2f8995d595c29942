#include "taskbar/views/QuickLaunchView.h"

#include "taskbar/views/BarView.h"
#include "ui/MenuAction.h"
#include "ui/Palettes.h"

#include <QMouseEvent>
#include <QPainter>

namespace dovrane::taskbar {

QuickLaunchView::QuickLaunchView(ui::Toolkit& toolkit, QuickLaunchActions& actions, QWidget* parent)
    : QWidget(parent)
    , toolkit_(toolkit)
    , actions_(actions) {}

void QuickLaunchView::setPaths(const std::vector<std::string>& paths) {
    if (paths == paths_)
        return;
    paths_ = paths;
    for (IconButton* button : buttons_)
        delete button;
    buttons_.clear();
    layoutButtons();
}

void QuickLaunchView::addButton(const std::string& path) {
    const QString name = QString::fromStdString(actions_.fileName(path));
    auto* button = new IconButton(toolkit_.palette, BarView::iconImage(actions_.fileIcon(path), 16),
                                  name, false, this);
    // Nothing behind the icon until the pointer is over it.
    button->rest.reset();
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->onClick = [this, path] { actions_.openPath(path); };
    // A press closes the Start menu; a right click goes on to the strip,
    // which offers the menu.
    button->onPressPassedOn = [this](QMouseEvent&) {
        if (onPressOnBar)
            onPressOnBar();
    };
    button->show();
    buttons_.push_back(button);
}

void QuickLaunchView::refreshIcons(const std::set<std::string>& paths) {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (paths.contains(paths_[i])) {
            buttons_[i]->image = BarView::iconImage(actions_.fileIcon(paths_[i]), 16);
            buttons_[i]->update();
        }
}

void QuickLaunchView::layoutButtons() {
    // Buttons only for the paths the bar's width can show: a strip of
    // thousands of paths runs off the bar, and a widget and an icon per
    // path held the main thread for seconds. Never fewer than a few dozen,
    // so a strip not yet on a bar has its buttons.
    const int room = parentWidget() ? parentWidget()->width() : width();
    const std::size_t reach =
        std::min(paths_.size(), std::max<std::size_t>(64, std::size_t(room / slot) + 1));
    while (buttons_.size() < reach)
        addButton(paths_[buttons_.size()]);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(int(slot * double(i)), 0, int(slot), height());
}

void QuickLaunchView::resizeEvent(QResizeEvent*) {
    layoutButtons();
}

void QuickLaunchView::paintEvent(QPaintEvent*) {
    if (paths_.empty())
        return;
    QPainter painter(this);
    ui::Canvas c{painter, double(height())};
    c.fill({double(width()) - 1, 6, 1, double(height()) - 11}, toolkit_.palette.barEdge);
}

void QuickLaunchView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (!buttons_[i]->geometry().contains(at))
            continue;
        const std::string path = paths_[i];
        auto menu = std::make_unique<QMenu>();
        const ui::Palette& palette = toolkit_.palette;
        menu->setStyleSheet(QString("QMenu { background: %1; color: %2; }")
                                .arg(palette.menuBackground.name(), palette.menuText.name()));
        menu->addAction(new ui::MenuAction(
            tr("Open"), [this, path] { actions_.openPath(path); }, menu.get()));
        menu->addAction(new ui::MenuAction(
            tr("Show in Finder"), [this, path] { actions_.revealPath(path); }, menu.get()));
        menu->addAction(new ui::MenuAction(
            tr("Remove from Quick Launch"), [this, path] { actions_.removeFromQuickLaunch(path); },
            menu.get()));
        event->accept();
        toolkit_.presentMenu(std::move(menu), event->globalPosition().toPoint());
        return;
    }
    // Not on a button: the bar decides (it shows no menu here).
    event->ignore();
}

} // namespace dovrane::taskbar
