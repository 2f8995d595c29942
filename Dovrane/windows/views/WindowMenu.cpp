#include "windows/views/WindowMenu.h"

#include "ui/MenuAction.h"
#include "ui/MenuPlacement.h"

#include <QCoreApplication>
#include <QPointer>

namespace dovrane::windows::WindowMenu {

namespace {

struct WindowMenuItem {
    Choice choice;
    const char* title;
    char letter;
};

constexpr WindowMenuItem windowMenuItems[] = {
    {Choice::restore, QT_TRANSLATE_NOOP("WindowMenu", "Restore"), 'r'},
    {Choice::move, QT_TRANSLATE_NOOP("WindowMenu", "Move"), 'm'},
    {Choice::size, QT_TRANSLATE_NOOP("WindowMenu", "Size"), 's'},
    {Choice::minimise, QT_TRANSLATE_NOOP("WindowMenu", "Minimise"), 'n'},
    {Choice::maximise, QT_TRANSLATE_NOOP("WindowMenu", "Maximise"), 'x'},
    {Choice::close, QT_TRANSLATE_NOOP("WindowMenu", "Close"), 'c'},
};

/// The title with its access letter marked, and the letter shown as the
/// item's key equivalent. A translation without the letter gets it after
/// the title, as Windows writes "(&X)".
QString windowMenuText(const char* title, char letter) {
    QString text = QCoreApplication::translate("WindowMenu", title);
    text.replace('&', "&&");
    const qsizetype at = text.indexOf(QChar(letter), 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.insert(at, '&');
    else
        text += QStringLiteral(" (&%1)").arg(QChar(letter).toUpper());
    return text + '\t' + QChar(letter).toUpper();
}

} // namespace

std::unique_ptr<QMenu> menu(const std::set<Choice>& enabled, std::function<void(Choice)> onPick) {
    auto built = std::make_unique<QMenu>();
    for (const WindowMenuItem& item : windowMenuItems) {
        if (item.choice == Choice::close)
            built->addSeparator();
        auto* action = new ui::MenuAction(
            windowMenuText(item.title, item.letter),
            [onPick, choice = item.choice] { onPick(choice); }, built.get());
        action->setEnabled(enabled.contains(item.choice));
        built->addAction(action);
    }
    return built;
}

QMenu* openMenu(const ui::KeyPanel& panel) {
    return panel.trackedMenu;
}

void show(const std::set<Choice>& enabled, std::function<void(std::optional<Choice>)> onPick,
          const Rect& frame, ui::KeyPanel& panel) {
    if (QMenu* open = panel.trackedMenu) {
        open->close();
        return;
    }
    ui::Desktop& desktop = panel.desktop();
    auto picked = std::make_shared<std::optional<Choice>>();
    const std::unique_ptr<QMenu> shown = menu(enabled, [picked](Choice c) { *picked = c; });

    // 28 pt below the window's top-left corner, on whichever display.
    const Point corner = panel.screenPoint({frame.minX(), frame.minY()});
    panel.setFrameOrigin({corner.x, corner.y - 28});
    panel.makeKeyAndOrderFront();
    // A Mac menu ends its tracking at a click anywhere; clicks in other apps
    // never reach this app's menu but through a global monitor.
    const QPointer<QMenu> guard(shown.get());
    const std::uint64_t monitor = desktop.addGlobalMouseDownMonitor([guard] {
        if (guard)
            guard->close();
    });
    panel.trackedMenu = shown.get();
    shown->setProperty(ui::menuPopUpAtProperty, panel.contentOriginInQt());
    shown->exec(panel.contentOriginInQt());
    panel.trackedMenu = nullptr;
    if (monitor != 0)
        desktop.removeMonitor(monitor);
    panel.orderOut();

    // The caller acts only once the menu and the key panel are gone.
    desktop.after(0, [onPick = std::move(onPick), choice = *picked] { onPick(choice); });
}

} // namespace dovrane::windows::WindowMenu
