#include "desktop/MacDesktop.h"

#include "mac/AppKit.h"
#include "mac/Workspace.h"
#include "ui/Panel.h"

#include <QBuffer>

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

} // namespace

MacDesktop::MacDesktop(Scheduler& scheduler)
    : scheduler_(scheduler) {
    mouse_ = mac::addMouseHandler([this](const mac::CGEvent& event) {
        const auto kind = kindOf(event.type);
        const auto it = panels_.find(event.windowUnderPointer);
        if (!kind)
            return;
        if (it == panels_.end()) {
            // A click of this app outside its panels, as on the desktop.
            return;
        }
        const auto screens = this->screens();
        const double mainHeight = screens.empty() ? 0 : screens.front().height();
        it->second->deliver({*kind,
                             static_cast<int>(event.mouseButton),
                             {event.location.x, mainHeight - event.location.y}});
    });
    mac::setWindowPictureSource([this](mac::CGWindowID window) -> std::optional<std::string> {
        const auto it = panels_.find(window);
        if (it == panels_.end())
            return std::nullopt;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!it->second->picture().save(&buffer, "PNG"))
            return std::nullopt;
        return bytes.toStdString();
    });
}

MacDesktop::~MacDesktop() {
    mac::removeMouseHandler(mouse_);
    mac::setWindowPictureSource({});
}

std::vector<Rect> MacDesktop::screens() {
    return mac::NSScreenFrames();
}

std::vector<Rect> MacDesktop::visibleFrames() {
    std::vector<Rect> frames;
    for (const mac::NSScreen& screen : mac::NSScreens())
        frames.push_back(screen.visibleFrame);
    return frames;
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

Rect MacDesktop::toWindowServer(const Rect& s) {
    const auto all = screens();
    const double mainHeight = all.empty() ? 0 : all.front().height();
    return {s.minX(), mainHeight - s.maxY(), s.width(), s.height()};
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
        mac::windowServerUpdateWindow(window, {toWindowServer(frame), level, alpha, onScreen},
                                      front);
}

void MacDesktop::titlePanel(std::uint32_t window, const std::string& title) {
    if (window != 0)
        mac::windowServerSetWindowTitle(window, title);
}

void MacDesktop::setPanelIgnoresMouse(std::uint32_t window, bool ignores) {
    if (window != 0)
        mac::windowServerSetIgnoresMouseEvents(window, ignores);
}

std::optional<std::string> MacDesktop::desktopPicture(std::size_t screen) {
    const auto all = mac::NSScreens();
    if (screen >= all.size())
        return std::nullopt;
    return mac::NSWorkspace::desktopImageURL(all[screen].number.value_or(0));
}

void MacDesktop::removePanel(std::uint32_t window) {
    panels_.erase(window);
    if (window != 0)
        mac::windowServerRemoveWindow(window);
}

std::uint64_t MacDesktop::addGlobalMouseDownMonitor(std::function<void()> handler) {
    return mac::NSEventAddGlobalMouseDownMonitor(std::move(handler));
}

void MacDesktop::removeMonitor(std::uint64_t token) {
    mac::NSEventRemoveMonitor(token);
}

} // namespace dovrane::desktop
