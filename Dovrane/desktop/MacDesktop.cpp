#include "desktop/MacDesktop.h"

#include "DovraneKit/KeysMessages.h"
#include "mac/AppKit.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Workspace.h"
#include "ui/Accessible.h"
#include "ui/MenuPlacement.h"
#include "ui/Panel.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <unistd.h>

namespace dovrane::desktop {

namespace {

std::optional<ui::MouseEvent::Kind> kindOf(mac::CGEventType type) {
    using T = mac::CGEventType;
    switch (type) {
    case T::leftMouseDown:
    case T::rightMouseDown:
    case T::otherMouseDown:
        return ui::MouseEvent::Kind::down;
    case T::leftMouseUp:
    case T::rightMouseUp:
    case T::otherMouseUp:
        return ui::MouseEvent::Kind::up;
    case T::mouseMoved:
        return ui::MouseEvent::Kind::moved;
    case T::leftMouseDragged:
    case T::rightMouseDragged:
    case T::otherMouseDragged:
        return ui::MouseEvent::Kind::dragged;
    default:
        return std::nullopt;
    }
}

/// Qt's key for a Mac key code, from the characters it typed where it typed
/// one (so the user's layout holds).
int macDesktopQtKey(const mac::CGEvent& event, const QString& text) {
    switch (event.keycode) {
    case 36:
        return Qt::Key_Return;
    case 76:
        return Qt::Key_Enter;
    case 48:
        return Qt::Key_Tab;
    case 49:
        return Qt::Key_Space;
    case 51:
        return Qt::Key_Backspace;
    case 53:
        return Qt::Key_Escape;
    case 117:
        return Qt::Key_Delete;
    case 123:
        return Qt::Key_Left;
    case 124:
        return Qt::Key_Right;
    case 125:
        return Qt::Key_Down;
    case 126:
        return Qt::Key_Up;
    default:
        break;
    }
    if (text.size() == 1 && text[0].isPrint())
        return text[0].toUpper().unicode();
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers macDesktopModifiers(mac::CGEventFlags flags) {
    Qt::KeyboardModifiers m;
    if (flags & mac::flags::shift)
        m |= Qt::ShiftModifier;
    if (flags & mac::flags::control)
        m |= Qt::MetaModifier;
    if (flags & mac::flags::alternate)
        m |= Qt::AltModifier;
    if (flags & mac::flags::command)
        m |= Qt::ControlModifier;
    return m;
}

/// A menu item's title as a person reads it: without the access letter's
/// mark.
std::string menuItemTitle(const QAction& action) {
    QString text = action.text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace(QChar(1), '&');
    // Titles that name their letter in brackets, "(&X)", keep the words.
    if (const qsizetype at = text.lastIndexOf(QStringLiteral(" ("));
        at > 0 && text.endsWith(')') && text.size() - at == 5)
        text.truncate(at);
    return text.toStdString();
}

} // namespace

/// Every top-level menu of the app, while it shows, is a window of the
/// window server at the pop-up menu level, titled with the menu's title:
/// it shows in pictures of the screen, and its items are controls the
/// simulated Mac's Accessibility lists and chooses (a chosen item closes
/// the menu as a click would; one with a submenu opens it).
class MacDesktop::MenuWindows : public QObject {
public:
    explicit MenuWindows(MacDesktop& desktop)
        : desktop_(desktop) {
        qApp->installEventFilter(this);
    }
    ~MenuWindows() override {
        qApp->removeEventFilter(this);
        for (const auto& [window, menu] : windows_)
            mac::windowServerRemoveWindow(window);
    }

    QMenu* menu(std::uint32_t window) const {
        const auto it = windows_.find(window);
        return it == windows_.end() ? nullptr : it->second.data();
    }

    static std::vector<mac::WindowControl> controls(const QMenu& menu) {
        std::vector<mac::WindowControl> list;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            // Qt's global coordinates are the window server's.
            const QRect r = menu.actionGeometry(action).translated(menu.geometry().topLeft());
            list.push_back(
                {"AXMenuItem", menuItemTitle(*action), action->isChecked() ? "1" : "",
                 action->isEnabled(),
                 Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}});
        }
        return list;
    }

    static bool choose(QMenu& menu, const std::string& title) {
        for (QAction* action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled() ||
                menuItemTitle(*action) != title)
                continue;
            // As the user's Return on the item: the menu closes and its
            // tracking ends with that choice; a submenu opens.
            menu.setActiveAction(action);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&menu, &key);
            return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || !menu->isWindow())
            return false;
        switch (event->type()) {
        case QEvent::Show:
            place(*menu);
            shown(*menu);
            break;
        case QEvent::Move:
            if (windowOf(*menu) != 0)
                shown(*menu);
            break;
        case QEvent::Hide:
        case QEvent::Destroy:
            gone(*menu);
            break;
        default:
            break;
        }
        return false;
    }

private:
    /// Qt keeps a menu inside its own screen, which is not the Mac's: one
    /// popped up at a point goes where the Mac puts it.
    void place(QMenu& menu) {
        const QVariant at = menu.property(ui::menuPopUpAtProperty);
        if (!at.isValid())
            return;
        const QPoint point = at.toPoint();
        const Screens& screens = desktop_.current();
        // A point off every display (a control scrolled out of its view)
        // puts the menu on the main one.
        const Screen* screen = screens.at({double(point.x()), double(point.y())});
        const std::vector<Screen> mainFirst = screens.mainFirst();
        if (!screen && !mainFirst.empty())
            screen = &mainFirst.front();
        if (!screen)
            return;
        const Point origin =
            ui::placePopUpMenu({double(point.x()), double(point.y())},
                               {double(menu.width()), double(menu.height())}, screen->visible);
        menu.move(int(origin.x), int(origin.y));
    }

    void shown(QMenu& menu) {
        std::uint32_t window = windowOf(menu);
        if (window == 0) {
            const auto number = mac::windowServerAddWindow({});
            if (!number)
                return;
            window = *number;
            windows_[window] = &menu;
        }
        const QString title = menu.title().isEmpty() ? QStringLiteral("Menu") : menu.title();
        mac::windowServerSetWindowTitle(window, menuItemTitle(QAction(title)));
        const Rect frame = ui::Panel::fromQt(menu.geometry(), desktop_.primaryHeight());
        mac::windowServerUpdateWindow(
            window, {desktop_.current().toWindowServer(frame), ui::level::popUpMenu, 1, true},
            true);
    }

    void gone(QMenu& menu) {
        const std::uint32_t window = windowOf(menu);
        if (window == 0)
            return;
        windows_.erase(window);
        mac::windowServerRemoveWindow(window);
    }

    std::uint32_t windowOf(const QMenu& menu) const {
        for (const auto& [window, shown] : windows_)
            if (shown.data() == &menu)
                return window;
        return 0;
    }

    MacDesktop& desktop_;
    std::map<std::uint32_t, QPointer<QMenu>> windows_;
};

MacDesktop::MacDesktop(Scheduler& scheduler)
    : scheduler_(scheduler)
    , menus_(std::make_unique<MenuWindows>(*this)) {
    mouse_ = mac::addMouseHandler([this](const mac::CGEvent& event) { route(event); });
    // Tracking areas hear the pointer leave for another app's window too:
    // without this a view would stay hovered (a task button's previews
    // open) once the pointer had gone straight from it to another app.
    pointerAway_ = mac::NSEventAddGlobalMonitorForEvents(
        mac::NSEventMaskMouseMoved | mac::NSEventMaskLeftMouseDragged,
        [this](const mac::CGEvent& event) { leaveHovered(event); });
    // The keyboard of a key panel: an open menu tracks it first, as a Mac
    // menu does.
    keys_ = mac::addKeyHandler([](const mac::CGEvent& event) {
        if (event.type != mac::CGEventType::keyDown && event.type != mac::CGEventType::keyUp)
            return;
        QWidget* target = QApplication::activePopupWidget();
        if (ui::Panel* panel = ui::Panel::keyPanel(); !target && panel)
            target = panel->focusWidget() ? panel->focusWidget() : panel;
        if (!target)
            return;
        const QString text = QString::fromStdU16String(event.unicode);
        QKeyEvent key(
            event.type == mac::CGEventType::keyDown ? QEvent::KeyPress : QEvent::KeyRelease,
            macDesktopQtKey(event, text), macDesktopModifiers(event.flags), text, event.autorepeat);
        QApplication::sendEvent(target, &key);
    });
    occlusion_ = mac::addOcclusionHandler([this](mac::CGWindowID window, bool visible) {
        if (const auto it = panels_.find(window); it != panels_.end())
            it->second->setOcclusionVisible(visible);
    });
    mac::setWindowPictureSource([this](mac::CGWindowID window) -> std::optional<std::string> {
        const auto it = panels_.find(window);
        QMenu* menu = menus_->menu(window);
        if (it == panels_.end() && !menu)
            return std::nullopt;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const QImage picture = menu ? menu->grab().toImage() : it->second->picture();
        if (!picture.save(&buffer, "PNG"))
            return std::nullopt;
        return bytes.toStdString();
    });
    // The panels' controls, as Accessibility sees any Mac app's.
    mac::WindowControlsSource controls;
    controls.list = [this](mac::CGWindowID window) {
        std::vector<mac::WindowControl> list;
        if (const QMenu* menu = menus_->menu(window))
            return MenuWindows::controls(*menu);
        const auto it = panels_.find(window);
        if (it == panels_.end())
            return list;
        for (const ui::ControlInfo& c : ui::controlsOf(*it->second))
            list.push_back({c.role, c.title, c.value, c.enabled,
                            Rect{double(c.frame.x()), double(c.frame.y()), double(c.frame.width()),
                                 double(c.frame.height())}});
        return list;
    };
    controls.act = [this](mac::CGWindowID window, const std::string& title,
                          const std::optional<std::string>& value) {
        if (QMenu* menu = menus_->menu(window))
            return MenuWindows::choose(*menu, title);
        const auto it = panels_.find(window);
        return it != panels_.end() && ui::actOnControl(*it->second, title, value);
    };
    mac::setWindowControlsSource(std::move(controls));
    // Another app made active takes the keyboard from a panel of this one,
    // as macOS's one key window goes with the activation.
    // The workspace tells on whichever thread learnt of it.
    activations_ =
        mac::NSWorkspace::addObserver(mac::NSWorkspaceDidActivateApplicationNotification,
                                      [self = self_, &main = scheduler_.mainQueue()](
                                          const std::optional<mac::NSRunningApplication>& app) {
                                          if (!app || app->processIdentifier == ::getpid())
                                              return;
                                          main.async([self] {
                                              MacDesktop* desktop = *self;
                                              if (!desktop || !desktop->keyPanel_)
                                                  return;
                                              desktop->keyPanel_ = 0;
                                              desktop->tellKeyPanel();
                                          });
                                      });
}

MacDesktop::~MacDesktop() {
    *self_ = nullptr;
    mac::NSWorkspace::removeObserver(activations_);
    keyPanel_ = 0;
    tellKeyPanel();
    mac::removeMouseHandler(mouse_);
    mac::NSEventRemoveMonitor(pointerAway_);
    mac::removeKeyHandler(keys_);
    mac::removeOcclusionHandler(occlusion_);
    mac::setWindowPictureSource({});
    mac::setWindowControlsSource({});
}

const Screens& MacDesktop::current() const {
    static const Screens none;
    return screens_ ? screens_->current() : none;
}

std::vector<Rect> MacDesktop::screens() {
    return current().frames();
}

std::vector<Rect> MacDesktop::visibleFrames() {
    return current().visibleFrames();
}

double MacDesktop::primaryHeight() {
    return current().primaryHeight();
}

Point MacDesktop::pointer() {
    return mac::NSEventMouseLocation();
}

std::uint64_t MacDesktop::modifierFlags() {
    return mac::NSEventModifierFlags();
}

bool MacDesktop::reduceMotion() {
    return mac::accessibilityDisplayShouldReduceMotion();
}

bool MacDesktop::reduceTransparency() {
    return mac::accessibilityDisplayShouldReduceTransparency();
}

double MacDesktop::now() {
    return scheduler_.clock().uptime();
}

void MacDesktop::after(double seconds, std::function<void()> block) {
    scheduler_.mainQueue().asyncAfter(seconds, std::move(block));
}

std::uint32_t MacDesktop::addPanel(ui::Panel& panel) {
    const auto number = mac::windowServerAddWindow({});
    if (!number)
        return 0;
    panels_[*number] = &panel;
    return *number;
}

void MacDesktop::updatePanel(std::uint32_t window, const Rect& frame, int level, double alpha,
                             bool onScreen, bool front) {
    if (window != 0)
        mac::windowServerUpdateWindow(
            window, {current().toWindowServer(frame), level, alpha, onScreen}, front);
}

void MacDesktop::orderPanelBelow(std::uint32_t window, std::uint32_t other) {
    if (window != 0 && other != 0)
        mac::windowServerOrderWindowBelow(window, other);
}

void MacDesktop::titlePanel(std::uint32_t window, const std::string& title) {
    if (window != 0)
        mac::windowServerSetWindowTitle(window, title);
}

void MacDesktop::setPanelIgnoresMouse(std::uint32_t window, bool ignores) {
    if (window != 0)
        mac::windowServerSetIgnoresMouseEvents(window, ignores);
}

void MacDesktop::setPanelKey(std::uint32_t window, bool key) {
    if (window == 0)
        return;
    mac::windowServerSetKeyWindow(window, key);
    if (key) {
        keyPanel_ = window;
        tellKeyPanel();
    } else if (keyPanel_ == window) {
        keyPanel_ = 0;
        // One panel hands the keyboard to the next in one turn: the helper
        // hears only what holds once the turn is over.
        scheduler_.mainQueue().async([self = self_] {
            if (MacDesktop* desktop = *self)
                desktop->tellKeyPanel();
        });
    }
}

void MacDesktop::tellKeyPanel() {
    // The keyboard helper reads keys for the app in front: while a panel of
    // this app has the keyboard over another app, they are this app's.
    const bool key = keyPanel_ != 0;
    if (key == toldKeyPanel_)
        return;
    toldKeyPanel_ = key;
    const KeysBridge::Notice notice = KeysBridge::encode(KeysBridge::KeyPanel{key});
    mac::DistributedNotificationCenter::defaultCenter().post(notice.name, notice.object,
                                                             notice.userInfo);
}

std::optional<std::string> MacDesktop::desktopPicture(std::size_t screen) {
    const std::vector<Screen> all = current().mainFirst();
    if (screen >= all.size())
        return std::nullopt;
    return mac::NSWorkspace::desktopImageURL(all[screen].id);
}

void MacDesktop::route(const mac::CGEvent& event) {
    const auto kind = kindOf(event.type);
    if (!kind)
        return;
    leaveHovered(event);
    const auto it = panels_.find(event.windowUnderPointer);
    // A click of this app outside its panels, as on the desktop, reaches
    // none of them.
    if (it == panels_.end())
        return;
    hovered_ = it->first;
    it->second->deliver(
        {*kind, static_cast<int>(event.mouseButton), current().toScreen(event.location)});
}

void MacDesktop::leaveHovered(const mac::CGEvent& event) {
    if (hovered_ == 0 || event.windowUnderPointer == hovered_)
        return;
    const auto it = panels_.find(hovered_);
    hovered_ = 0;
    // The panel sees the pointer outside itself and tells its views they
    // were left.
    if (it != panels_.end())
        it->second->deliver({ui::MouseEvent::Kind::moved, 0, current().toScreen(event.location)});
}

void MacDesktop::removePanel(std::uint32_t window) {
    panels_.erase(window);
    if (hovered_ == window)
        hovered_ = 0;
    if (window != 0)
        mac::windowServerRemoveWindow(window);
}

std::uint64_t MacDesktop::addGlobalMouseDownMonitor(std::function<void()> handler) {
    return mac::NSEventAddGlobalMouseDownMonitor(std::move(handler));
}

std::uint64_t MacDesktop::addKeyDownMonitor(bool global, std::function<void(int)> handler) {
    auto keyCode = [handler = std::move(handler)](const mac::CGEvent& event) {
        handler(static_cast<int>(event.keycode));
    };
    return global ? mac::NSEventAddGlobalKeyDownMonitor(std::move(keyCode))
                  : mac::NSEventAddLocalKeyDownMonitor(std::move(keyCode));
}

std::uint64_t
MacDesktop::addKeyDownCatcher(std::function<void(std::uint16_t, std::uint64_t)> handler) {
    return mac::NSEventAddLocalMonitorForKeyDown(
        [handler = std::move(handler)](const mac::CGEvent& event) -> std::optional<mac::CGEvent> {
            handler(event.keycode, event.flags);
            return std::nullopt;
        });
}

void MacDesktop::removeMonitor(std::uint64_t token) {
    mac::NSEventRemoveMonitor(token);
}

} // namespace dovrane::desktop
