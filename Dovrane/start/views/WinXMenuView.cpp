/*
 * Builds a QMenu from a list of items, runs it at the Start button and reports what was picked.
 * The menu's actions and the key filter don't act themselves: they write into one shared WinXPick,
 * which popUp reads once the menu has closed. popUp blocks in exec meanwhile, so cancel and the
 * mouse monitor can only reach the menu from events handled during that call.
 */
#include "start/views/WinXMenuView.h"

#include "ui/MenuAction.h"
#include "ui/MenuPlacement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace dovrane::start {

namespace {

/// The title with its access letter marked; a title without the letter gets
/// it after it, as Windows writes "(&X)".
QString titleWithLetter(const std::string& title, std::optional<char> letter) {
    QString text = QCoreApplication::translate("WinXMenu", title.c_str());
    // Doubling comes before the marker goes in; the other way round the marker would be doubled
    // too and show as a plain "&".
    text.replace('&', "&&");
    if (!letter)
        return text;
    // The first match in either case is marked: "Run" with r becomes "&Run", while "Apps" with x
    // becomes "Apps (&X)".
    const qsizetype at = text.indexOf(QChar(*letter), 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.insert(at, '&');
    else
        text += QStringLiteral(" (&%1)").arg(QChar(*letter).toUpper());
    return text;
}

/// The hidden item's letter: the power menu asked for, the menu closed.
class PowerKey final : public QObject {
public:
    // The menu is the parent, so the filter lives exactly as long as the menu it watches.
    PowerKey(QMenu* menu, char letter, std::shared_ptr<WinXPick> pick)
        : QObject(menu)
        , menu_(menu)
        , letter_(letter)
        , pick_(std::move(pick)) {
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != menu_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the typed text is lowered, so `letter_` has to be lower case to match. Any
        // modifier, Shift included, leaves the key to the menu.
        if (key->modifiers() != Qt::NoModifier || key->text().toLower() != QChar(letter_))
            return false;
        *pick_ = WinXPick{true, std::nullopt};
        menu_->close();
        return true;
    }

private:
    QMenu* menu_;
    char letter_;
    std::shared_ptr<WinXPick> pick_;
};

void addItems(QMenu& menu, const std::vector<WinXItem>& items,
              const std::shared_ptr<WinXPick>& pick) {
    for (const WinXItem& item : items) {
        switch (item.kind) {
        case WinXItem::Kind::separator:
            menu.addSeparator();
            break;
        case WinXItem::Kind::powerKey:
            // Adds no visible item, only the filter; without a letter of its own it listens for u.
            new PowerKey(&menu, item.letter.value_or('u'), pick);
            break;
        case WinXItem::Kind::powerSubmenu: {
            QMenu* sub = menu.addMenu(titleWithLetter(item.title, std::nullopt));
            // The submenu shares the same pick, so a choice at any depth reaches popUp.
            addItems(*sub, item.submenu, pick);
            break;
        }
        case WinXItem::Kind::entry:
            // The action belongs to the menu and holds its own copy of the target.
            menu.addAction(new ui::MenuAction(
                titleWithLetter(item.title, item.letter),
                [pick, target = item.target] {
                    *pick = WinXPick{false, target};
                },
                &menu));
            break;
        }
    }
}

} // namespace

std::unique_ptr<QMenu> WinXMenuView::build(const std::vector<WinXItem>& items,
                                           std::shared_ptr<WinXPick> pick) {
    auto menu = std::make_unique<QMenu>();
    // The window server lists a menu under its title: the power commands
    // popped up on their own go by their entry's name.
    const bool powerOnly = !items.empty() && items.front().target &&
                           std::holds_alternative<winxtarget::Power>(*items.front().target);
    menu->setTitle(powerOnly ? QCoreApplication::translate("WinXMenu", "Shut down or sign out")
                             : QStringLiteral("Win+X"));
    addItems(*menu, items, pick);
    return menu;
}

// The pick stays at its default when the menu is dismissed without a choice, and `done` is called
// in that case too.
void WinXMenuView::popUp(const std::vector<WinXItem>& items, const StartAnchor& anchor,
                         bool barAtTop, std::function<void(WinXPick)> done) {
    ui::Desktop& desktop = panel_.desktop();
    auto pick = std::make_shared<WinXPick>();
    const std::unique_ptr<QMenu> shown = build(items, pick);
    const Point origin = winXMenuOrigin(anchor, barAtTop, double(shown->sizeHint().height()));
    // The panel's bottom-left corner is where the menu's top-left goes.
    panel_.setFrameOrigin(origin);
    panel_.makeKeyAndOrderFront();
    // The monitor's callback may outlive the menu; the guarded pointer then reads null.
    const QPointer<QMenu> guard(shown.get());
    const std::uint64_t monitor = desktop.addGlobalMouseDownMonitor([guard] {
        if (guard)
            guard->close();
    });
    tracked_ = shown.get();
    panel_.trackedMenu = shown.get();
    // The property must be set before exec, which doesn't return until the menu is closed.
    shown->setProperty(ui::menuPopUpAtProperty, panel_.contentOriginInQt());
    shown->exec(panel_.contentOriginInQt());
    panel_.trackedMenu = nullptr;
    tracked_ = nullptr;
    // Zero means that no monitor was installed.
    if (monitor != 0)
        desktop.removeMonitor(monitor);
    panel_.orderOut();
    // The choice is copied out and `done` handed to the desktop, so it isn't called from inside
    // this function while the menu still exists.
    desktop.after(0, [done = std::move(done), chosen = *pick] { done(chosen); });
}

// Closing makes exec return, so popUp still tidies up and reports; with no menu up this does
// nothing.
void WinXMenuView::cancel() {
    if (tracked_)
        tracked_->close();
}

} // namespace dovrane::start
