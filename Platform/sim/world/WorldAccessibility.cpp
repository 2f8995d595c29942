// Accessibility: each app's element tree (application, windows and their
// buttons, the menu bar with its menus and items, the focused element), read
// and written by attribute, acted on, and observed.

#include "sim/world/WorldVerbs_p.h"

namespace sim {

namespace {

// Error codes as Accessibility returns them.
constexpr int success = 0, failure = -25200, illegalArgument = -25201, invalidElement = -25202,
              cannotComplete = -25204, attributeUnsupported = -25205, actionUnsupported = -25206,
              notificationUnsupported = -25207, alreadyRegistered = -25209, notRegistered = -25210,
              apiDisabled = -25211, noValue = -25212;

Json answer(int code) {
    return Json{{"ax", code}};
}
/// A success carrying any JSON (action names, an observer's number).
Json answerWith(Json v) {
    return Json{{"ax", success}, {"value", std::move(v)}};
}
/// A success carrying an attribute's value.
Json value(const mac::AXValue& v) {
    return answerWith(dovrane::encode(v));
}
mac::AXUIElement element(pid_t pid, std::uint64_t id) {
    return {pid, id};
}

std::uint64_t buttonElement(std::uint64_t window, ButtonKind kind) {
    return elementid::buttonBase + window * 4 + static_cast<std::uint64_t>(kind);
}

const char* buttonSubrole(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::close:
        return "AXCloseButton";
    case ButtonKind::zoom:
        return "AXZoomButton";
    case ButtonKind::minimise:
        return "AXMinimizeButton";
    }
    return "";
}

/// The notifications an application element can be observed for.
bool observable(const std::string& name) {
    static const std::set<std::string, std::less<>> names{"AXWindowCreated",
                                                          "AXUIElementDestroyed",
                                                          "AXTitleChanged",
                                                          "AXFocusedWindowChanged",
                                                          "AXWindowMiniaturized",
                                                          "AXWindowDeminiaturized",
                                                          "AXWindowMoved",
                                                          "AXWindowResized",
                                                          "AXFocusedUIElementChanged",
                                                          "AXApplicationActivated",
                                                          "AXApplicationDeactivated",
                                                          "AXMainWindowChanged",
                                                          "AXMenuOpened",
                                                          "AXMenuClosed",
                                                          "AXApplicationHidden",
                                                          "AXApplicationShown"};
    return names.contains(name);
}

std::optional<AxTarget> targetOf(const Json& args) {
    const auto it = args.find("element");
    if (it == args.end() || !it->is_array() || it->size() != 2)
        return std::nullopt;
    return AxTarget{(*it)[0].get<pid_t>(), (*it)[1].get<std::uint64_t>()};
}

} // namespace

bool World::Private::elementExists(pid_t pid, std::uint64_t id) {
    AppState* a = appState(pid);
    if (!a)
        return false;
    if (id >= elementid::dockBase)
        return dockElementExists(pid, id);
    if (id == elementid::extrasMenuBar)
        return !a->app.extras.empty();
    if (id >= elementid::extrasBase)
        return id - elementid::extrasBase < a->app.extras.size();
    if (id == elementid::application || id == elementid::menuBar)
        return id == elementid::application || !a->menuNodes.empty();
    if (id == elementid::focused)
        return !a->app.focusedRole.empty();
    if (id >= elementid::menuBase && id < elementid::focused)
        return id - elementid::menuBase < a->menuNodes.size();
    if (id >= elementid::buttonBase && id < elementid::menuBar) {
        const WindowState* w = windowOfElement(pid, (id - elementid::buttonBase) / 4);
        const auto kind = static_cast<ButtonKind>((id - elementid::buttonBase) % 4);
        return w && (kind == ButtonKind::close  ? w->window.closeButton
                     : kind == ButtonKind::zoom ? w->window.zoomButton
                                                : true);
    }
    const WindowState* w = windowOfElement(pid, id);
    return w && w->window.accessible;
}

bool World::Private::axTrusted(const Caller& caller) const {
    const auto trusted = trust.find(caller.program);
    return trusted != trust.end() && trusted->second.accessibility;
}

std::optional<Json> World::Private::unreachable(pid_t pid, std::uint64_t id, const Json& args) {
    const AppState* a = appState(pid);
    if (!a || !elementExists(pid, id))
        return answer(invalidElement);
    // An app that is slow to answer keeps the caller waiting, up to the
    // message's time-out, which then fails it.
    const double delay = a->app.responseDelay;
    const double timeout = args.value("timeout", 6.0);
    const bool timesOut = delay < 0 || delay > timeout;
    if (waiter && delay != 0)
        waiter(timesOut ? timeout : delay);
    if (timesOut)
        return answer(cannotComplete);
    return std::nullopt;
}

std::variant<AxTarget, Json> World::Private::axReach(const Caller& caller, const Json& args,
                                                     AxReach reach) {
    if (!axTrusted(caller))
        return answer(apiDisabled);
    const auto target = targetOf(args);
    if (!target)
        return answer(reach.noElement == AxReach::NoElement::invalid ? invalidElement
                                                                     : illegalArgument);
    if (reach.systemWide && target->id == elementid::systemWide)
        return *target;
    if (!reach.asksTheApp) {
        if (!elementExists(target->pid, target->id))
            return answer(invalidElement);
    } else if (auto refusal = unreachable(target->pid, target->id, args))
        return *refusal;
    return *target;
}

Json World::Private::axCopy(const AxTarget& target, const Json& args) {
    const std::string attribute = args.value("attribute", "");
    const pid_t pid = target.pid;
    const std::uint64_t id = target.id;

    if (id == elementid::systemWide) {
        if (attribute == "AXFocusedApplication")
            return frontmost ? value(element(frontmost, elementid::application)) : answer(noValue);
        if (attribute == "AXFocusedUIElement") {
            const AppState* a = appState(frontmost);
            return a && !a->app.focusedRole.empty() ? value(element(frontmost, elementid::focused))
                                                    : answer(noValue);
        }
        if (attribute == "AXRole")
            return value("AXSystemWide");
        return answer(attributeUnsupported);
    }

    AppState* a = appState(pid);

    if (id >= elementid::dockBase || (id == elementid::application && attribute == "AXChildren" &&
                                      a->app.bundleID == dockBundleID))
        return dockCopy(pid, id, attribute);
    if (id == elementid::application) {
        if (attribute == "AXRole")
            return value("AXApplication");
        if (attribute == "AXTitle")
            return value(a->app.name);
        if (attribute == "AXFrontmost")
            return value(frontmost == pid);
        if (attribute == "AXHidden")
            return value(a->app.hidden);
        if (attribute == "AXWindows" || attribute == "AXChildren") {
            std::vector<mac::AXUIElement> list;
            for (WindowNumber n : windowsOf(pid)) {
                const WindowState& w = windows.at(n);
                const Display* display = displayOf(w.window.frame);
                if (!w.window.accessible)
                    continue;
                if (!display || w.window.space == 0 || w.window.space == display->currentSpace)
                    list.push_back(element(pid, w.element));
            }
            if (attribute == "AXChildren" && !a->menuNodes.empty())
                list.push_back(element(pid, elementid::menuBar));
            return value(list);
        }
        if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
            const WindowState* w = focusedWindow(pid);
            return w ? value(element(pid, w->element)) : answer(noValue);
        }
        if (attribute == "AXMenuBar")
            return a->menuNodes.empty() ? answer(noValue) : value(element(pid, elementid::menuBar));
        if (attribute == "AXFocusedUIElement")
            return a->app.focusedRole.empty() ? answer(noValue)
                                              : value(element(pid, elementid::focused));
        if (attribute == "AXExtrasMenuBar")
            return a->app.extras.empty() ? answer(noValue)
                                         : value(element(pid, elementid::extrasMenuBar));
        return answer(attributeUnsupported);
    }

    if (id == elementid::extrasMenuBar) {
        if (attribute == "AXRole")
            return value("AXMenuBar");
        if (attribute == "AXChildren") {
            std::vector<mac::AXUIElement> list;
            for (std::size_t i = 0; i < a->app.extras.size(); ++i)
                list.push_back(element(pid, elementid::extrasBase + i));
            return value(list);
        }
        return answer(attributeUnsupported);
    }
    if (id >= elementid::extrasBase) {
        if (attribute == "AXRole")
            return value("AXMenuBarItem");
        if (attribute == "AXIdentifier")
            return value(a->app.extras[id - elementid::extrasBase]);
        if (attribute == "AXParent")
            return value(element(pid, elementid::extrasMenuBar));
        return answer(attributeUnsupported);
    }

    if (id == elementid::focused) {
        if (attribute == "AXRole")
            return value(a->app.focusedRole);
        return answer(noValue);
    }

    if (id == elementid::menuBar) {
        if (attribute == "AXRole")
            return value("AXMenuBar");
        if (attribute == "AXChildren" || attribute == "AXSelectedChildren") {
            std::vector<mac::AXUIElement> list;
            for (int bar : a->barItems)
                if (attribute == "AXChildren" || bar == a->openMenu)
                    list.push_back(
                        element(pid, elementid::menuBase + static_cast<std::uint64_t>(bar)));
            return value(list);
        }
        return answer(attributeUnsupported);
    }

    if (id >= elementid::menuBase) {
        const MenuNode& node = a->menuNodes[id - elementid::menuBase];
        if (attribute == "AXChildren") {
            std::vector<mac::AXUIElement> list;
            for (int child : node.children)
                list.push_back(
                    element(pid, elementid::menuBase + static_cast<std::uint64_t>(child)));
            return value(list);
        }
        if (attribute == "AXTitle")
            return value(node.title);
        switch (node.kind) {
        case MenuNode::Kind::barItem:
            if (attribute == "AXRole")
                return value("AXMenuBarItem");
            if (attribute == "AXEnabled")
                return value(true);
            if (attribute == "AXSelected")
                return value(a->openMenu == static_cast<int>(id - elementid::menuBase));
            return answer(attributeUnsupported);
        case MenuNode::Kind::menu:
            if (attribute == "AXRole")
                return value("AXMenu");
            return answer(attributeUnsupported);
        case MenuNode::Kind::item: {
            const MenuItem& item = *node.item;
            if (attribute == "AXRole")
                return value("AXMenuItem");
            if (attribute == "AXEnabled")
                return value(item.enabled);
            if (attribute == "AXMenuItemCmdChar")
                return item.cmdChar.empty() ? answer(noValue) : value(item.cmdChar);
            if (attribute == "AXMenuItemCmdVirtualKey")
                return item.cmdVirtualKey ? value(*item.cmdVirtualKey) : answer(noValue);
            if (attribute == "AXMenuItemCmdModifiers")
                return item.cmdChar.empty() && !item.cmdVirtualKey ? answer(noValue)
                                                                   : value(item.cmdModifiers);
            return answer(attributeUnsupported);
        }
        }
    }

    if (id >= elementid::buttonBase) {
        const std::uint64_t windowElement = (id - elementid::buttonBase) / 4;
        const auto kind = static_cast<ButtonKind>((id - elementid::buttonBase) % 4);
        const WindowState* w = windowOfElement(pid, windowElement);
        if (attribute == "AXRole")
            return value("AXButton");
        if (attribute == "AXSubrole")
            return value(buttonSubrole(kind));
        if (attribute == "AXEnabled")
            return value(kind != ButtonKind::zoom || w->window.resizable);
        if (attribute == "AXParent")
            return value(element(pid, windowElement));
        if (attribute == "AXPosition" || attribute == "AXSize") {
            // The three buttons sit at the title bar's left: 14 pt apart.
            const double x = w->window.frame.origin.x + 8 +
                             (kind == ButtonKind::close      ? 0
                              : kind == ButtonKind::minimise ? 20
                                                             : 40);
            return attribute == "AXPosition" ? value(Point{x, w->window.frame.origin.y + 6})
                                             : value(Size{14, 16});
        }
        return answer(attributeUnsupported);
    }

    const WindowState& w = *windowOfElement(pid, id);
    if (attribute == "AXRole")
        return value("AXWindow");
    if (attribute == "AXSubrole")
        return value(w.window.subrole);
    if (attribute == "AXTitle")
        return value(w.window.title);
    if (attribute == "AXPosition")
        return value(w.window.frame.origin);
    if (attribute == "AXSize")
        return value(w.window.frame.size);
    if (attribute == "AXMinimized")
        return value(w.window.minimised);
    if (attribute == "AXFullScreen")
        return value(w.window.fullScreen);
    if (attribute == "AXMain" || attribute == "AXFocused") {
        const WindowState* f = focusedWindow(pid);
        return value(f == &w);
    }
    if (attribute == "AXCloseButton")
        return w.window.closeButton ? value(element(pid, buttonElement(id, ButtonKind::close)))
                                    : answer(noValue);
    if (attribute == "AXZoomButton")
        return w.window.zoomButton ? value(element(pid, buttonElement(id, ButtonKind::zoom)))
                                   : answer(noValue);
    if (attribute == "AXMinimizeButton")
        return value(element(pid, buttonElement(id, ButtonKind::minimise)));
    if (attribute == "AXParent")
        return value(element(pid, elementid::application));
    if (attribute == "AXChildren") {
        std::vector<mac::AXUIElement> list;
        if (w.window.closeButton)
            list.push_back(element(pid, buttonElement(id, ButtonKind::close)));
        list.push_back(element(pid, buttonElement(id, ButtonKind::minimise)));
        if (w.window.zoomButton)
            list.push_back(element(pid, buttonElement(id, ButtonKind::zoom)));
        return value(list);
    }
    if (attribute == "windowNumber")
        return value(w.window.number);
    return answer(attributeUnsupported);
}

Json World::Private::axSettable(const AxTarget& target, const Json& args) {
    const std::string attribute = args.value("attribute", "");
    const std::uint64_t id = target.id;
    if (id == elementid::application)
        return value(attribute == "AXFrontmost" || attribute == "AXHidden");
    if (id >= elementid::buttonBase)
        return value(false);
    const WindowState& w = *windowOfElement(target.pid, id);
    if (attribute == "AXSize")
        return value(w.window.resizable);
    return value(attribute == "AXPosition" || attribute == "AXMinimized" || attribute == "AXMain" ||
                 attribute == "AXFocused" || attribute == "AXFullScreen");
}

Json World::Private::axSet(const AxTarget& target, const Json& args) {
    const pid_t pid = target.pid;
    const std::uint64_t id = target.id;
    const std::string attribute = args.value("attribute", "");
    const mac::AXValue v =
        args.contains("value")
            ? dovrane::tryDecode<mac::AXValue>(args.at("value")).value_or(mac::AXValue{})
            : mac::AXValue{};
    const bool* flag = std::get_if<bool>(&v);

    if (id == elementid::application) {
        if (attribute == "AXFrontmost" && flag) {
            if (*flag)
                activateLocked(pid);
            return answer(success);
        }
        if (attribute == "AXHidden" && flag) {
            setHiddenLocked(pid, *flag);
            return answer(success);
        }
        return answer(attributeUnsupported);
    }
    if (id >= elementid::buttonBase)
        return answer(attributeUnsupported);

    WindowState& w = *windowOfElement(pid, id);
    const WindowNumber number = w.window.number;
    const bool refuses = apps.at(pid).app.refusesFrames;
    if (const Point* to = std::get_if<Point>(&v); attribute == "AXPosition" && to) {
        if (refuses)
            return answer(failure);
        Point p = *to;
        // macOS keeps a window's title bar below the menu bar of its display.
        for (const Display& display : displays)
            if (p.x >= display.frame.minX() && p.x < display.frame.maxX() &&
                p.y < display.frame.minY() + display.menuBarHeight &&
                p.y >= display.frame.minY() - w.window.frame.size.height)
                p.y = display.frame.minY() + display.menuBarHeight;
        setFrameLocked(number, {p, w.window.frame.size});
        return answer(success);
    }
    if (const Size* to = std::get_if<Size>(&v); attribute == "AXSize" && to) {
        if (!w.window.resizable || refuses)
            return answer(failure);
        Size size = *to;
        size.width = std::max(size.width, w.window.minSize.width);
        size.height = std::max(size.height, w.window.minSize.height);
        if (const auto& most = w.window.maxSize) {
            size.width = std::min(size.width, most->width);
            size.height = std::min(size.height, most->height);
        }
        setFrameLocked(number, {w.window.frame.origin, size});
        return answer(success);
    }
    if (attribute == "AXMinimized" && flag) {
        setMinimisedLocked(number, *flag);
        return answer(success);
    }
    if ((attribute == "AXMain" || attribute == "AXFocused") && flag) {
        if (*flag)
            raiseLocked(number);
        return answer(success);
    }
    if (attribute == "AXFullScreen" && flag) {
        setFullScreenLocked(number, *flag);
        return answer(success);
    }
    if (attribute == "AXTitle" || attribute == "AXSubrole" || attribute == "AXRole")
        return answer(attributeUnsupported);
    return answer(illegalArgument);
}

Json World::Private::axActions(const AxTarget& target, const Json&) {
    const std::uint64_t id = target.id;
    Json names = Json::array();
    if (id >= elementid::menuBase && id < elementid::focused)
        names = {"AXPress", "AXCancel"};
    else if (id >= elementid::extrasBase)
        names = {"AXPress"};
    else if (id >= elementid::buttonBase && id < elementid::menuBar)
        names = {"AXPress"};
    else if (id != elementid::application && id != elementid::menuBar && id != elementid::focused &&
             id != elementid::extrasMenuBar)
        names = {"AXRaise"};
    return answerWith(names);
}

Json World::Private::axPerform(const AxTarget& target, const Json& args) {
    const pid_t pid = target.pid;
    const std::uint64_t id = target.id;
    AppState* a = appState(pid);
    const std::string action = args.value("action", "");
    if (id >= elementid::dockBase)
        return dockPerform(id, action);

    if (id >= elementid::extrasBase) {
        if (action != "AXPress")
            return answer(actionUnsupported);
        const std::string& identifier = a->app.extras[id - elementid::extrasBase];
        a->presses.push_back(identifier);
        // Control Centre's clock opens Notification Centre, and closes it.
        if (identifier == "com.apple.menuextra.clock" &&
            a->app.bundleID == "com.apple.controlcenter")
            notificationCentreOpen = !notificationCentreOpen;
        return answer(success);
    }
    if (id >= elementid::menuBase && id < elementid::focused) {
        const int index = static_cast<int>(id - elementid::menuBase);
        const MenuNode& node = a->menuNodes[static_cast<std::size_t>(index)];
        if (action == "AXCancel") {
            a->openMenu = -1;
            return answer(success);
        }
        if (action != "AXPress")
            return answer(actionUnsupported);
        if (node.kind == MenuNode::Kind::barItem) {
            a->openMenu = index;
            return answer(success);
        }
        if (node.kind != MenuNode::Kind::item || !node.item->enabled)
            return answer(cannotComplete);
        a->openMenu = -1;
        performMenuEffect(pid, *node.item);
        return answer(success);
    }
    if (id >= elementid::buttonBase && id < elementid::menuBar) {
        if (action != "AXPress")
            return answer(actionUnsupported);
        const WindowState* w = windowOfElement(pid, (id - elementid::buttonBase) / 4);
        const WindowNumber number = w->window.number;
        switch (static_cast<ButtonKind>((id - elementid::buttonBase) % 4)) {
        case ButtonKind::close:
            closeWindowLocked(number);
            break;
        case ButtonKind::minimise:
            setMinimisedLocked(number, true);
            break;
        case ButtonKind::zoom: {
            MenuItem zoom;
            zoom.title = "Zoom";
            zoom.effect = "zoomWindow";
            raiseLocked(number);
            AppState& app = *a;
            const auto pressesBefore = app.presses.size();
            performMenuEffect(pid, zoom);
            app.presses.resize(pressesBefore); // a button is no menu item
            break;
        }
        }
        return answer(success);
    }
    if (id == elementid::application || id == elementid::menuBar || id == elementid::focused ||
        id == elementid::extrasMenuBar)
        return answer(actionUnsupported);
    if (action != "AXRaise")
        return answer(actionUnsupported);
    raiseLocked(windowOfElement(pid, id)->window.number);
    return answer(success);
}

Json World::Private::axObserve(const Caller& caller, const Json& args) {
    const std::string op = args.value("op", "");
    if (op == "create") {
        const pid_t pid = args.value("pid", 0);
        if (!appState(pid))
            return answer(illegalArgument);
        const std::uint64_t id = nextObserver++;
        observers[id] = Observer{.id = id, .owner = caller.pid, .pid = pid, .registrations = {}};
        return answerWith(id);
    }
    const auto it = observers.find(args.value("observer", std::uint64_t{0}));
    if (it == observers.end() || it->second.owner != caller.pid)
        return answer(-25203); // invalid observer
    if (op == "destroy") {
        observers.erase(it);
        return answer(success);
    }
    const auto target = targetOf(args);
    const std::string name = args.value("name", "");
    if (!target || target->pid != it->second.pid)
        return answer(illegalArgument);
    if (!elementExists(target->pid, target->id))
        return answer(invalidElement);
    const std::pair key{target->id, name};
    if (op == "add") {
        if (auto error = unreachable(target->pid, target->id, args))
            return *error;
        AppState& app = *appState(target->pid);
        if (app.app.axRefusals > 0) {
            --app.app.axRefusals;
            return answer(cannotComplete);
        }
        if (!observable(name) || std::ranges::find(app.app.unsupportedNotifications, name) !=
                                     app.app.unsupportedNotifications.end())
            return answer(notificationUnsupported);
        if (!it->second.registrations.insert(key).second)
            return answer(alreadyRegistered);
        return answer(success);
    }
    if (op == "remove")
        return answer(it->second.registrations.erase(key) ? success : notRegistered);
    return answer(illegalArgument);
}

namespace {

/// A verb on one element, carried out once the caller may use Accessibility
/// and the element can be reached as `reach` asks.
auto axVerb(AxReach reach, Json (World::Private::*call)(const AxTarget&, const Json&)) {
    return [reach, call](Verb& v) -> Json {
        auto target = v.d->axReach(v.caller, v.args, reach);
        if (Json* refusal = std::get_if<Json>(&target))
            return std::move(*refusal);
        return (v.d->*call)(std::get<AxTarget>(target), v.args);
    };
}

} // namespace

void addAccessibilityVerbs(VerbTable& verbs) {
    using P = World::Private;
    // Reading the element tree asks nothing of the app, so a slow app does
    // not hold these up; a call that names no element names an invalid one.
    constexpr AxReach fromTheTree{.noElement = AxReach::NoElement::invalid, .asksTheApp = false};
    verbs.add("ax.copy", axVerb({.systemWide = true}, &P::axCopy));
    verbs.add("ax.set", axVerb({}, &P::axSet));
    verbs.add("ax.perform", axVerb({}, &P::axPerform));
    verbs.add("ax.settable", axVerb(fromTheTree, &P::axSettable));
    verbs.add("ax.actions", axVerb(fromTheTree, &P::axActions));
    verbs.add("ax.observe", [](Verb& v) { return v.d->axObserve(v.caller, v.args); });
    verbs.add("ax.exists",
              [](Verb& v) { return v.d->elementExists(v.pid(), v.get("id", std::uint64_t{0})); });
    verbs.add("ax.trusted", [](Verb& v) {
        const bool trusted = v.d->axTrusted(v.caller);
        if (!trusted && v.get("prompt", false))
            v.d->notice(Json{{"notice", "accessibilityPrompt"}, {"program", v.caller.program}});
        return trusted;
    });
}

} // namespace sim
