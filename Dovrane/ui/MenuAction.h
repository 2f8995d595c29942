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

} // namespace dovrane::ui
