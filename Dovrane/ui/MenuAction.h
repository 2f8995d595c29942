#pragma once

// A menu item that runs a handler: every context menu of the app is built
// from these, anew each time it opens. The handler runs when the item is
// triggered; it refers to its owner without owning it.

#include <QAction>
#include <QMenu>
#include <functional>
#include <memory>

namespace dovrane::ui {

class MenuAction : public QAction {
public:
    MenuAction(const QString& title, std::function<void()> handler, QObject* parent = nullptr)
        : QAction(title, parent)
        , handler_(std::move(handler)) {
        connect(this, &QAction::triggered, this, [this] {
            if (handler_)
                handler_();
        });
    }

private:
    std::function<void()> handler_;
};

/// Pops a context menu up at a point of Qt's global coordinates; the menu
/// goes when it closes. Tests replace it to read and choose from the menu.
using MenuPresenter = std::function<void(std::unique_ptr<QMenu> menu, QPoint at)>;
inline MenuPresenter& menuPresenter() {
    static MenuPresenter present = [](std::unique_ptr<QMenu> menu, QPoint at) {
        QMenu* shown = menu.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(at);
    };
    return present;
}

} // namespace dovrane::ui
