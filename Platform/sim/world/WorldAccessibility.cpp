// Accessibility: each app's element tree (application, windows and their
// buttons, the menu bar with its menus and items, the focused element), read
// and written by attribute, acted on, and observed.

#include "sim/world/WorldVerbs_p.h"

namespace sim {

namespace {

// Pairs a process with a number and checks neither. The number alone tells the kind of element:
// the handlers below compare it with the bases in `elementid`, so those ranges must not overlap,
// and whoever receives the pair has to test it with `elementExists` before using it.
mac::AXUIElement element(pid_t pid, std::uint64_t id) {
    return {pid, id};
}

// Gives each window four numbers in a row, with the kind as the offset. For window element 3 the
// result is `buttonBase` + 12 + kind; readers take off the base, divide by 4 to get 3 back, and
// use the remainder as the kind. This needs each kind's value to be below 4, and the same 4 in
// every place that decodes it.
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
    // Reached by a value that is none of the three kinds. Callers cast a remainder of 4 to
    // `ButtonKind`, so there are four possible values for three kinds.
    return "";
}

/// The notifications an application element can be observed for.
bool observable(const std::string& name) {
    // Built once, on the first call. Names match exactly, including case. Being listed here is not
    // enough for a registration to succeed: `axObserve` also looks at the app's own list of
    // unsupported notifications.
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
    // An element travels as a two-entry array, pid first and then the number. Only that shape is
    // tested here; whether the element exists is left to the caller.
    if (it == args.end() || !it->is_array() || it->size() != 2)
        return std::nullopt;
    return AxTarget{(*it)[0].get<pid_t>(), (*it)[1].get<std::uint64_t>()};
}

} // namespace

// Turns a control's number back into its window and its place in `controls`. Numbers are
// `controlBase` + window * 1000 + index, so control 12 of window 7 is `controlBase` + 7012, which
// divides into 7 and leaves 12. An index of 1000 or more would run into the next window's numbers.
// The pointer returned refers to the live window state and is not a copy.
std::optional<std::pair<WindowState*, std::size_t>>
World::Private::controlOfElement(pid_t pid, std::uint64_t id) {
    if (id < elementid::controlBase || id >= elementid::dockBase)
        return std::nullopt;
    WindowState* w = windowOfElement(pid, (id - elementid::controlBase) / 1000);
    const std::size_t index = (id - elementid::controlBase) % 1000;
    // The index is checked against the present list, so a number kept from when the window had
    // more controls gives nothing instead of reading past the end.
    if (!w || index >= w->controls.size())
        return std::nullopt;
    return std::pair{w, index};
}

// Answers for one control straight from its JSON description, with a default for each key the
// description leaves out: empty text, enabled, and a frame of zeros. A missing title is therefore
// a successful empty answer and not an error.
Json World::Private::controlCopy(pid_t pid, std::uint64_t id, const std::string& attribute) {
    const auto control = controlOfElement(pid, id);
    // `control` is used without a test. That holds because `axCopy` is reached through `axReach`,
    // which has already found this number with `controlOfElement`, by way of `elementExists`.
    const Json& c = control->first->controls[control->second];
    const Rect frame = dovrane::decode<Rect>(c.value("frame", Json::array({0, 0, 0, 0})));
    if (attribute == "AXRole")
        return axValue(c.value("role", ""));
    if (attribute == "AXTitle")
        return axValue(c.value("title", ""));
    if (attribute == "AXValue")
        return axValue(c.value("value", ""));
    if (attribute == "AXEnabled")
        return axValue(c.value("enabled", true));
    if (attribute == "AXPosition")
        return axValue(frame.origin);
    if (attribute == "AXSize")
        return axValue(frame.size);
    if (attribute == "AXParent")
        return axValue(element(pid, control->first->element));
    return axAnswer(mac::kAXErrorAttributeUnsupported);
}

// Decides whether a number stands for something in the app right now. The handlers index vectors
// and follow pointers on the strength of a true result, so a new kind of element needs its test
// here as well as in them. The tests run from the highest range down, which is why several have no
// upper bound.
bool World::Private::elementExists(pid_t pid, std::uint64_t id) {
    AppState* a = appState(pid);
    if (!a)
        return false;
    if (id >= elementid::dockBase)
        return dockElementExists(pid, id);
    if (id >= elementid::controlBase)
        return controlOfElement(pid, id).has_value();
    // Compared by exact number before the range test that follows, so that the bar itself is not
    // mistaken for one of the extras and turned into an index.
    if (id == elementid::extrasMenuBar)
        return !a->app.extras.empty();
    if (id >= elementid::extrasBase)
        return id - elementid::extrasBase < a->app.extras.size();
    // The application element exists as long as its app does, while the menu bar needs at least
    // one menu node.
    if (id == elementid::application || id == elementid::menuBar)
        return id == elementid::application || !a->menuNodes.empty();
    if (id == elementid::focused)
        return !a->app.focusedRole.empty();
    if (id >= elementid::menuBase && id < elementid::focused)
        return id - elementid::menuBase < a->menuNodes.size();
    if (id >= elementid::buttonBase && id < elementid::menuBar) {
        // A button lives only as long as its window. Close and zoom also depend on the window's
        // own flags; the minimise button has no flag and is there for each window found.
        const WindowState* w = windowOfElement(pid, (id - elementid::buttonBase) / 4);
        const auto kind = static_cast<ButtonKind>((id - elementid::buttonBase) % 4);
        return w && (kind == ButtonKind::close  ? w->window.closeButton
                     : kind == ButtonKind::zoom ? w->window.zoomButton
                                                : true);
    }
    // Whatever matched no range above is taken for a window's element number. A window marked as
    // not accessible is treated as if it did not exist.
    const WindowState* w = windowOfElement(pid, id);
    return w && w->window.accessible;
}

// Trust belongs to the caller's program and not to its pid, so two processes of one program share
// it. A program with no entry counts as not trusted.
bool World::Private::axTrusted(const Caller& caller) const {
    const auto trusted = trust.find(caller.program);
    return trusted != trust.end() && trusted->second.accessibility;
}

// Returns the error to answer with, or nothing when the app would reply in time. Existence is
// tested first, so a dead element fails at once without any waiting.
std::optional<Json> World::Private::unreachable(pid_t pid, std::uint64_t id, const Json& args) {
    const AppState* a = appState(pid);
    if (!a || !elementExists(pid, id))
        return axAnswer(mac::kAXErrorInvalidUIElement);
    // An app that is slow to answer keeps the caller waiting, up to the
    // message's time-out, which then fails it.
    const double delay = a->app.responseDelay;
    const double timeout = args.value("timeout", 6.0);
    // A negative delay means the app does not answer at all. With the default time-out of 6, a
    // delay of 2 waits 2 and goes on, a delay of 8 waits 6 and fails, and a delay of exactly 6
    // still succeeds.
    const bool timesOut = delay < 0 || delay > timeout;
    // The waiting itself is left to `waiter`. When none is set no time passes, but the outcome is
    // the same, since it rests on `timesOut` alone.
    if (waiter && delay != 0)
        waiter(timesOut ? timeout : delay);
    if (timesOut)
        return axAnswer(mac::kAXErrorCannotComplete);
    return std::nullopt;
}

// The common gate before an element verb: it yields either a target that may be used or the error
// answer to send back. Both branches at the end test existence, so apart from the system-wide
// element, a returned target is one that `elementExists` has accepted.
std::variant<AxTarget, Json> World::Private::axReach(const Caller& caller, const Json& args,
                                                     AxReach reach) {
    // Tested before the arguments are looked at, so a caller without trust gets the same error
    // whatever it names, and learns nothing about which elements exist.
    if (!axTrusted(caller))
        return axAnswer(mac::kAXErrorAPIDisabled);
    const auto target = targetOf(args);
    if (!target)
        return axAnswer(reach.noElement == AxReach::NoElement::invalid
                            ? mac::kAXErrorInvalidUIElement
                            : mac::kAXErrorIllegalArgument);
    // The system-wide element belongs to no app, so it skips the existence and delay tests.
    // Handlers that opt in must deal with it before they look up an app.
    if (reach.systemWide && target->id == elementid::systemWide)
        return *target;
    if (!reach.asksTheApp) {
        if (!elementExists(target->pid, target->id))
            return axAnswer(mac::kAXErrorInvalidUIElement);
    } else if (auto refusal = unreachable(target->pid, target->id, args))
        return *refusal;
    return *target;
}

// Works through the kinds of element from special numbers and high ranges down to windows, each
// block returning before the next. The order matters, because later blocks test a lower bound
// only. `kAXErrorAttributeUnsupported` mostly means that the kind lacks the attribute,
// `kAXErrorNoValue` that it has nothing to give at present.
Json World::Private::axCopy(const AxTarget& target, const Json& args) {
    const std::string attribute = args.value("attribute", "");
    const pid_t pid = target.pid;
    const std::uint64_t id = target.id;

    // Has to come before the app is looked up below: `axReach` lets this element through without
    // checking its pid, so `a` could be null.
    if (id == elementid::systemWide) {
        if (attribute == "AXFocusedApplication")
            return frontmost ? axValue(element(frontmost, elementid::application))
                             : axAnswer(mac::kAXErrorNoValue);
        // The element handed back carries the frontmost app's pid, so later calls on it go to that
        // app and not to the system-wide element.
        if (attribute == "AXFocusedUIElement") {
            const AppState* a = appState(frontmost);
            return a && !a->app.focusedRole.empty()
                       ? axValue(element(frontmost, elementid::focused))
                       : axAnswer(mac::kAXErrorNoValue);
        }
        if (attribute == "AXRole")
            return axValue("AXSystemWide");
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }

    AppState* a = appState(pid);

    // Of the Dock's application element only the children are answered by `dockCopy`; its title,
    // windows and other attributes go through the ordinary application block.
    if (id >= elementid::dockBase || (id == elementid::application && attribute == "AXChildren" &&
                                      a->app.bundleID == dockBundleID))
        return dockCopy(pid, id, attribute);
    if (id >= elementid::controlBase)
        return controlCopy(pid, id, attribute);
    if (id == elementid::application) {
        if (attribute == "AXRole")
            return axValue("AXApplication");
        if (attribute == "AXTitle")
            return axValue(a->app.name);
        if (attribute == "AXFrontmost")
            return axValue(frontmost == pid);
        if (attribute == "AXHidden")
            return axValue(a->app.hidden);
        // Both attributes share one list, with the menu bar added last for the children alone. A
        // window in space 3 is left out while its display shows space 1, yet its element still
        // exists and can be read by a caller that kept it. Windows with space 0, or on no display,
        // are listed wherever the user is.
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
            return axValue(list);
        }
        // Main and focused window are the same thing here: both come from `focusedWindow`.
        if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
            const WindowState* w = focusedWindow(pid);
            return w ? axValue(element(pid, w->element)) : axAnswer(mac::kAXErrorNoValue);
        }
        if (attribute == "AXMenuBar")
            return a->menuNodes.empty() ? axAnswer(mac::kAXErrorNoValue)
                                        : axValue(element(pid, elementid::menuBar));
        if (attribute == "AXFocusedUIElement")
            return a->app.focusedRole.empty() ? axAnswer(mac::kAXErrorNoValue)
                                              : axValue(element(pid, elementid::focused));
        if (attribute == "AXExtrasMenuBar")
            return a->app.extras.empty() ? axAnswer(mac::kAXErrorNoValue)
                                         : axValue(element(pid, elementid::extrasMenuBar));
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }

    // As in `elementExists`, the bar is matched by exact number before the extras range, where its
    // number could be taken for an index into `extras`.
    if (id == elementid::extrasMenuBar) {
        if (attribute == "AXRole")
            return axValue("AXMenuBar");
        if (attribute == "AXChildren") {
            std::vector<mac::AXUIElement> list;
            for (std::size_t i = 0; i < a->app.extras.size(); ++i)
                list.push_back(element(pid, elementid::extrasBase + i));
            return axValue(list);
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }
    if (id >= elementid::extrasBase) {
        if (attribute == "AXRole")
            return axValue("AXMenuBarItem");
        if (attribute == "AXIdentifier")
            return axValue(a->app.extras[id - elementid::extrasBase]);
        if (attribute == "AXParent")
            return axValue(element(pid, elementid::extrasMenuBar));
        // An extra stores no frame of its own. Its x and width are looked up in the menu bar
        // layout by pid and index, while its y and height come from the main display, so it fills
        // the bar from top to bottom. With no main display, or no slot laid out for this extra,
        // there is no value.
        if (attribute == "AXPosition" || attribute == "AXSize") {
            const Display* display = mainDisplay();
            for (const MenuBarSlot& slot : menuBarLayout())
                if (slot.extra && slot.pid == pid && slot.index == id - elementid::extrasBase &&
                    display)
                    return attribute == "AXPosition"
                               ? axValue(Point{slot.x, display->frame.minY()})
                               : axValue(Size{slot.width, display->menuBarHeight});
            return axAnswer(mac::kAXErrorNoValue);
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }

    // The focused element is known by its role alone, so any other attribute gives no value and is
    // not reported as unsupported.
    if (id == elementid::focused) {
        if (attribute == "AXRole")
            return axValue(a->app.focusedRole);
        return axAnswer(mac::kAXErrorNoValue);
    }

    if (id == elementid::menuBar) {
        if (attribute == "AXRole")
            return axValue("AXMenuBar");
        // One loop serves both attributes. `openMenu` holds an index into `menuNodes`, as
        // `barItems` does, so the selected children are the one bar item whose index equals it;
        // when it is -1 the list is empty.
        if (attribute == "AXChildren" || attribute == "AXSelectedChildren") {
            std::vector<mac::AXUIElement> list;
            for (int bar : a->barItems)
                if (attribute == "AXChildren" || bar == a->openMenu)
                    list.push_back(
                        element(pid, elementid::menuBase + static_cast<std::uint64_t>(bar)));
            return axValue(list);
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }

    if (id >= elementid::menuBase) {
        // Bar items, menus and items sit in one vector, and a node's children are indexes into
        // that same vector. An element number is `menuBase` plus the index, so it means the same
        // node only while the vector keeps its order.
        const MenuNode& node = a->menuNodes[id - elementid::menuBase];
        if (attribute == "AXChildren") {
            std::vector<mac::AXUIElement> list;
            for (int child : node.children)
                list.push_back(
                    element(pid, elementid::menuBase + static_cast<std::uint64_t>(child)));
            return axValue(list);
        }
        if (attribute == "AXTitle")
            return axValue(node.title);
        // Children and title were answered above because all three kinds have them. `node.item` is
        // followed in the `item` case alone, so other cases should not count on it being set.
        switch (node.kind) {
        case MenuNode::Kind::barItem:
            if (attribute == "AXRole")
                return axValue("AXMenuBarItem");
            if (attribute == "AXEnabled")
                return axValue(true);
            if (attribute == "AXSelected")
                return axValue(a->openMenu == static_cast<int>(id - elementid::menuBase));
            return axAnswer(mac::kAXErrorAttributeUnsupported);
        case MenuNode::Kind::menu:
            if (attribute == "AXRole")
                return axValue("AXMenu");
            return axAnswer(mac::kAXErrorAttributeUnsupported);
        case MenuNode::Kind::item: {
            const MenuItem& item = *node.item;
            if (attribute == "AXRole")
                return axValue("AXMenuItem");
            if (attribute == "AXEnabled")
                return axValue(item.enabled);
            if (attribute == "AXMenuItemCmdChar")
                return item.cmdChar.empty() ? axAnswer(mac::kAXErrorNoValue)
                                            : axValue(item.cmdChar);
            if (attribute == "AXMenuItemCmdVirtualKey")
                return item.cmdVirtualKey ? axValue(*item.cmdVirtualKey)
                                          : axAnswer(mac::kAXErrorNoValue);
            // Modifiers mean something only together with a key. An item with neither a character
            // nor a virtual key has no shortcut, so it gives no value instead of its stored
            // modifiers.
            if (attribute == "AXMenuItemCmdModifiers")
                return item.cmdChar.empty() && !item.cmdVirtualKey ? axAnswer(mac::kAXErrorNoValue)
                                                                   : axValue(item.cmdModifiers);
            return axAnswer(mac::kAXErrorAttributeUnsupported);
        }
        }
    }

    if (id >= elementid::buttonBase) {
        const std::uint64_t windowElement = (id - elementid::buttonBase) / 4;
        const auto kind = static_cast<ButtonKind>((id - elementid::buttonBase) % 4);
        const WindowState* w = windowOfElement(pid, windowElement);
        if (attribute == "AXRole")
            return axValue("AXButton");
        if (attribute == "AXSubrole")
            return axValue(buttonSubrole(kind));
        // Only the zoom button can be disabled, when its window cannot be resized. It is still
        // listed and found then, as its existence depends on `zoomButton`.
        if (attribute == "AXEnabled")
            return axValue(kind != ButtonKind::zoom || w->window.resizable);
        if (attribute == "AXParent")
            return axValue(element(pid, windowElement));
        if (attribute == "AXPosition" || attribute == "AXSize") {
            // The three buttons sit at the title bar's left: 14 pt apart.
            const double x = w->window.frame.origin.x + 8 +
                             (kind == ButtonKind::close      ? 0
                              : kind == ButtonKind::minimise ? 20
                                                             : 40);
            return attribute == "AXPosition" ? axValue(Point{x, w->window.frame.origin.y + 6})
                                             : axValue(Size{14, 16});
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }

    // Every other kind has returned by now, so the number is a window's. It is followed without a
    // null test on the strength of the existence check in `axReach`.
    const WindowState& w = *windowOfElement(pid, id);
    if (attribute == "AXRole")
        return axValue("AXWindow");
    if (attribute == "AXSubrole")
        return axValue(w.window.subrole);
    if (attribute == "AXTitle")
        return axValue(w.window.title);
    if (attribute == "AXPosition")
        return axValue(w.window.frame.origin);
    if (attribute == "AXSize")
        return axValue(w.window.frame.size);
    if (attribute == "AXMinimized")
        return axValue(w.window.minimised);
    if (attribute == "AXFullScreen")
        return axValue(w.window.fullScreen);
    // Compares addresses of window states, not numbers. With no focused window `f` is null and the
    // answer is false, not an error.
    if (attribute == "AXMain" || attribute == "AXFocused") {
        const WindowState* f = focusedWindow(pid);
        return axValue(f == &w);
    }
    if (attribute == "AXCloseButton")
        return w.window.closeButton ? axValue(element(pid, buttonElement(id, ButtonKind::close)))
                                    : axAnswer(mac::kAXErrorNoValue);
    if (attribute == "AXZoomButton")
        return w.window.zoomButton ? axValue(element(pid, buttonElement(id, ButtonKind::zoom)))
                                   : axAnswer(mac::kAXErrorNoValue);
    if (attribute == "AXMinimizeButton")
        return axValue(element(pid, buttonElement(id, ButtonKind::minimise)));
    if (attribute == "AXParent")
        return axValue(element(pid, elementid::application));
    // Lists the buttons the window has, then its controls in stored order. The control at index 2
    // of window element 5 gets `controlBase` + 5002, the form that `controlOfElement` takes apart,
    // so the factor of 1000 must match there.
    if (attribute == "AXChildren") {
        std::vector<mac::AXUIElement> list;
        if (w.window.closeButton)
            list.push_back(element(pid, buttonElement(id, ButtonKind::close)));
        list.push_back(element(pid, buttonElement(id, ButtonKind::minimise)));
        if (w.window.zoomButton)
            list.push_back(element(pid, buttonElement(id, ButtonKind::zoom)));
        for (std::size_t i = 0; i < w.controls.size(); ++i)
            list.push_back(element(pid, elementid::controlBase + id * 1000 + i));
        return axValue(list);
    }
    // The window's number, which is a different value from the element number in `id`; the
    // `…Locked` calls in this class take the former.
    if (attribute == "windowNumber")
        return axValue(w.window.number);
    return axAnswer(mac::kAXErrorAttributeUnsupported);
}

// Asks `axCopy` once for each name, in order, so answer n belongs to name n. The app's delay was
// already waited out in `axReach`, so a long list costs one wait and not one per name.
Json World::Private::axCopyMany(const AxTarget& target, const Json& args) {
    const Json names = args.value("attributes", Json::array());
    if (!names.is_array())
        return axAnswer(mac::kAXErrorIllegalArgument);
    const bool stopOnError = args.value("stopOnError", false);
    Json answers = Json::array();
    for (const Json& name : names) {
        if (!name.is_string())
            return axAnswer(mac::kAXErrorIllegalArgument);
        Json one = axCopy(target, Json{{"attribute", name}});
        // When asked to stop, the first failing answer is returned on its own and those gathered
        // before it are dropped. Otherwise a failure stays in the list at its place and the whole
        // call succeeds. An answer without an `ax` code counts as failed.
        if (stopOnError && one.value("ax", mac::kAXErrorFailure) != mac::kAXErrorSuccess)
            return one;
        answers.push_back(std::move(one));
    }
    return axValueJson(std::move(answers));
}

// Mirrors what `axSet` accepts and changes nothing. A yes is not a promise: an app with
// `refusesFrames` still reports a settable position here, and the write then fails.
Json World::Private::axSettable(const AxTarget& target, const Json& args) {
    const std::string attribute = args.value("attribute", "");
    const std::uint64_t id = target.id;
    if (id == elementid::application)
        return axValue(attribute == "AXFrontmost" || attribute == "AXHidden");
    if (id >= elementid::controlBase && id < elementid::dockBase) {
        const auto control = controlOfElement(target.pid, id);
        const Json& c = control->first->controls[control->second];
        return axValue(attribute == "AXValue" && c.value("enabled", true) &&
                       c.value("role", "") != "AXButton");
    }
    // Controls were handled just above, so this takes in the window buttons, menus, extras, the
    // focused element and the Dock's elements, none of which can be written.
    if (id >= elementid::buttonBase)
        return axValue(false);
    const WindowState& w = *windowOfElement(target.pid, id);
    if (attribute == "AXSize")
        return axValue(w.window.resizable);
    return axValue(attribute == "AXPosition" || attribute == "AXMinimized" ||
                   attribute == "AXMain" || attribute == "AXFocused" ||
                   attribute == "AXFullScreen");
}

// Picks the change by kind of element, then by attribute together with the type of the value. On a
// window, a known attribute with a value of the wrong type, such as a bool for `AXPosition`,
// matches no branch and ends at the last line as an illegal argument.
Json World::Private::axSet(const AxTarget& target, const Json& args) {
    const pid_t pid = target.pid;
    const std::uint64_t id = target.id;
    const std::string attribute = args.value("attribute", "");
    // A value that is missing or cannot be decoded becomes a default `AXValue` instead of failing
    // here, and the type tests below settle the answer.
    const mac::AXValue v =
        args.contains("value")
            ? dovrane::tryDecode<mac::AXValue>(args.at("value")).value_or(mac::AXValue{})
            : mac::AXValue{};
    const bool* flag = std::get_if<bool>(&v);

    if (id == elementid::application) {
        if (attribute == "AXFrontmost" && flag) {
            // Setting false succeeds and does nothing, because no other app is named that should
            // come forward instead.
            if (*flag)
                activateLocked(pid);
            return axAnswer(mac::kAXErrorSuccess);
        }
        if (attribute == "AXHidden" && flag) {
            setHiddenLocked(pid, *flag);
            return axAnswer(mac::kAXErrorSuccess);
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }
    if (id >= elementid::controlBase && id < elementid::dockBase) {
        const auto control = controlOfElement(pid, id);
        const Json& c = control->first->controls[control->second];
        if (attribute != "AXValue")
            return axAnswer(mac::kAXErrorAttributeUnsupported);
        if (!c.value("enabled", true))
            return axAnswer(mac::kAXErrorCannotComplete);
        // The control is handed text whatever type came in: true becomes "1", the integer 42
        // becomes "42", the number 0.5 becomes "0.5". Points, sizes and other types are refused as
        // illegal arguments.
        std::string text;
        if (const auto* s = std::get_if<std::string>(&v))
            text = *s;
        else if (flag)
            text = *flag ? "1" : "0";
        else if (const auto* n = std::get_if<double>(&v))
            text = dovrane::Json(*n).dump();
        else if (const auto* i = std::get_if<std::int64_t>(&v))
            text = std::to_string(*i);
        else
            return axAnswer(mac::kAXErrorIllegalArgument);
        // The stored description is not written here; the new text is passed on through
        // `askToAct`. Success therefore means that the request was made, not that the value has
        // changed.
        askToAct(*control->first, c.value("title", ""), text);
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (id >= elementid::buttonBase)
        return axAnswer(mac::kAXErrorAttributeUnsupported);

    WindowState& w = *windowOfElement(pid, id);
    const WindowNumber number = w.window.number;
    const bool refuses = apps.at(pid).app.refusesFrames;
    if (const Point* to = std::get_if<Point>(&v); attribute == "AXPosition" && to) {
        if (refuses)
            return axAnswer(mac::kAXErrorFailure);
        // On a display with its top at 0 and a menu bar 24 high, a window 500 high asked to go to
        // y 10 lands at 24, and so does one sent to -500. At -600 it is wholly above that display
        // and is left alone. The display is chosen by the window's left edge, since x is compared
        // without the width.
        Point p = *to;
        // macOS keeps a window's title bar below the menu bar of its display.
        for (const Display& display : displays)
            if (p.x >= display.frame.minX() && p.x < display.frame.maxX() &&
                p.y < display.frame.minY() + display.menuBarHeight &&
                p.y >= display.frame.minY() - w.window.frame.size.height)
                p.y = display.frame.minY() + display.menuBarHeight;
        setFrameLocked(number, {p, w.window.frame.size});
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (const Size* to = std::get_if<Size>(&v); attribute == "AXSize" && to) {
        if (!w.window.resizable || refuses)
            return axAnswer(mac::kAXErrorFailure);
        Size size = *to;
        // The minimum is applied first and the maximum after it, so the maximum wins if they
        // conflict. With limits of 200 and 800, a width of 100 becomes 200 and one of 1000 becomes
        // 800. The call still succeeds, so a caller has to read the size back to learn what it
        // got.
        size.width = std::max(size.width, w.window.minSize.width);
        size.height = std::max(size.height, w.window.minSize.height);
        if (const auto& most = w.window.maxSize) {
            size.width = std::min(size.width, most->width);
            size.height = std::min(size.height, most->height);
        }
        setFrameLocked(number, {w.window.frame.origin, size});
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (attribute == "AXMinimized" && flag) {
        setMinimisedLocked(number, *flag);
        return axAnswer(mac::kAXErrorSuccess);
    }
    // Either attribute raises the window. False is accepted without effect, as with the app's
    // `AXFrontmost`.
    if ((attribute == "AXMain" || attribute == "AXFocused") && flag) {
        if (*flag)
            raiseLocked(number);
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (attribute == "AXFullScreen" && flag) {
        setFullScreenLocked(number, *flag);
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (attribute == "AXTitle" || attribute == "AXSubrole" || attribute == "AXRole")
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    return axAnswer(mac::kAXErrorIllegalArgument);
}

Json World::Private::axActions(const AxTarget& target, const Json&) {
    const std::uint64_t id = target.id;
    Json names = Json::array();
    // Window elements have no range test of their own: they are what remains after the others, and
    // get `AXRaise`. The Dock's elements fall under the extras test, which has no upper bound. The
    // application, menu bar and focused elements answer success with an empty list.
    if (id >= elementid::controlBase && id < elementid::dockBase)
        names = {"AXPress"};
    else if (id >= elementid::menuBase && id < elementid::focused)
        names = {"AXPress", "AXCancel"};
    else if (id >= elementid::extrasBase)
        names = {"AXPress"};
    else if (id >= elementid::buttonBase && id < elementid::menuBar)
        names = {"AXPress"};
    else if (id != elementid::application && id != elementid::menuBar && id != elementid::focused &&
             id != elementid::extrasMenuBar)
        names = {"AXRaise"};
    return axValueJson(names);
}

// Tests the ranges from the top down, like `axCopy`, and relies on `axReach` having found the
// element. An action the kind does not know is unsupported; one it knows but cannot do now, such
// as pressing a disabled control, cannot complete.
Json World::Private::axPerform(const AxTarget& target, const Json& args) {
    const pid_t pid = target.pid;
    const std::uint64_t id = target.id;
    AppState* a = appState(pid);
    const std::string action = args.value("action", "");
    if (id >= elementid::dockBase)
        return dockPerform(id, action);
    if (id >= elementid::controlBase) {
        const auto control = controlOfElement(pid, id);
        const Json& c = control->first->controls[control->second];
        if (action != "AXPress")
            return axAnswer(mac::kAXErrorActionUnsupported);
        if (!c.value("enabled", true))
            return axAnswer(mac::kAXErrorCannotComplete);
        // No text is passed, which is what sets a press apart from the value change in `axSet`,
        // where even an empty string is a value.
        askToAct(*control->first, c.value("title", ""), std::nullopt);
        return axAnswer(mac::kAXErrorSuccess);
    }

    if (id >= elementid::extrasBase) {
        if (action != "AXPress")
            return axAnswer(mac::kAXErrorActionUnsupported);
        const std::string& identifier = a->app.extras[id - elementid::extrasBase];
        // Each press is recorded, whether or not the extra has an effect in this method.
        a->presses.push_back(identifier);
        // Control Centre's clock opens Notification Centre, and closes it.
        if (identifier == "com.apple.menuextra.clock" &&
            a->app.bundleID == "com.apple.controlcenter")
            notificationCentreOpen = !notificationCentreOpen;
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (id >= elementid::menuBase && id < elementid::focused) {
        const int index = static_cast<int>(id - elementid::menuBase);
        const MenuNode& node = a->menuNodes[static_cast<std::size_t>(index)];
        // Closes whichever menu of the app is open, even when the node named lies in another one.
        // -1 stands for no open menu, since 0 is a valid index.
        if (action == "AXCancel") {
            a->openMenu = -1;
            return axAnswer(mac::kAXErrorSuccess);
        }
        if (action != "AXPress")
            return axAnswer(mac::kAXErrorActionUnsupported);
        // Pressing a bar item opens its menu and replaces any other as the open one. Pressing it
        // again leaves it open; it is not a toggle.
        if (node.kind == MenuNode::Kind::barItem) {
            a->openMenu = index;
            return axAnswer(mac::kAXErrorSuccess);
        }
        // The kind is tested first because only an `item` node may have its `node.item` followed.
        // A menu node, like a disabled item, cannot be pressed.
        if (node.kind != MenuNode::Kind::item || !node.item->enabled)
            return axAnswer(mac::kAXErrorCannotComplete);
        a->openMenu = -1;
        performMenuEffect(pid, *node.item);
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (id >= elementid::buttonBase && id < elementid::menuBar) {
        if (action != "AXPress")
            return axAnswer(mac::kAXErrorActionUnsupported);
        const WindowState* w = windowOfElement(pid, (id - elementid::buttonBase) / 4);
        const WindowNumber number = w->window.number;
        switch (static_cast<ButtonKind>((id - elementid::buttonBase) % 4)) {
        case ButtonKind::close:
            closeWindowLocked(number);
            break;
        case ButtonKind::minimise:
            setMinimisedLocked(number, true);
            break;
        // Zooming reuses the menu command by building an item with that effect.
        // `performMenuEffect` is told the app but not the window, so the button's window is raised
        // first to make it the one in front.
        case ButtonKind::zoom: {
            MenuItem zoom;
            zoom.title = "Zoom";
            zoom.effect = "zoomWindow";
            raiseLocked(number);
            AppState& app = *a;
            // Cutting the list back to its earlier length drops whatever the menu command
            // recorded: with 3 presses before and 4 after, 3 remain.
            const auto pressesBefore = app.presses.size();
            performMenuEffect(pid, zoom);
            app.presses.resize(pressesBefore); // a button is no menu item
            break;
        }
        }
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (id == elementid::application || id == elementid::menuBar || id == elementid::focused ||
        id == elementid::extrasMenuBar)
        return axAnswer(mac::kAXErrorActionUnsupported);
    if (action != "AXRaise")
        return axAnswer(mac::kAXErrorActionUnsupported);
    raiseLocked(windowOfElement(pid, id)->window.number);
    return axAnswer(mac::kAXErrorSuccess);
}

// Handles the whole life of an observer, chosen by `op`: create gives a number, and add, remove
// and destroy must bring it back. It stands apart from the other handlers because creating one
// names a pid and no element.
Json World::Private::axObserve(const Caller& caller, const Json& args) {
    const std::string op = args.value("op", "");
    if (op == "create") {
        const pid_t pid = args.value("pid", 0);
        if (!appState(pid))
            return axAnswer(mac::kAXErrorIllegalArgument);
        // Numbers come from a counter and are not handed out again after a destroy, so an old
        // number does not reach a newer observer.
        const std::uint64_t id = nextObserver++;
        observers[id] = Observer{.id = id, .owner = caller.pid, .pid = pid, .registrations = {}};
        return axValueJson(id);
    }
    const auto it = observers.find(args.value("observer", std::uint64_t{0}));
    // An observer can be used by the process that made it and no other. Anyone else gets the same
    // error as for a number that does not exist.
    if (it == observers.end() || it->second.owner != caller.pid)
        return axAnswer(mac::kAXErrorInvalidUIElementObserver);
    if (op == "destroy") {
        observers.erase(it);
        return axAnswer(mac::kAXErrorSuccess);
    }
    const auto target = targetOf(args);
    const std::string name = args.value("name", "");
    // An observer is tied to the one app it was created for. That is why the registration key
    // below needs the element and the name but no pid.
    if (!target || target->pid != it->second.pid)
        return axAnswer(mac::kAXErrorIllegalArgument);
    if (!elementExists(target->pid, target->id))
        return axAnswer(mac::kAXErrorInvalidUIElement);
    const std::pair key{target->id, name};
    if (op == "add") {
        // The element was found just above, so what this adds is the wait for a slow app and its
        // time-out. Removing a registration skips it and does not wait.
        if (auto error = unreachable(target->pid, target->id, args))
            return *error;
        AppState& app = *appState(target->pid);
        // A countdown of refusals: with 2 set, the next two adds fail and the third goes on. It
        // runs before the name is checked, so an add with an unsupported name uses one up too.
        if (app.app.axRefusals > 0) {
            --app.app.axRefusals;
            return axAnswer(mac::kAXErrorCannotComplete);
        }
        if (!observable(name) || std::ranges::find(app.app.unsupportedNotifications, name) !=
                                     app.app.unsupportedNotifications.end())
            return axAnswer(mac::kAXErrorNotificationUnsupported);
        // The set itself finds duplicates, as inserting a key already there reports false. The
        // same name on two elements makes two separate registrations.
        if (!it->second.registrations.insert(key).second)
            return axAnswer(mac::kAXErrorNotificationAlreadyRegistered);
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (op == "remove")
        return axAnswer(it->second.registrations.erase(key)
                            ? mac::kAXErrorSuccess
                            : mac::kAXErrorNotificationNotRegistered);
    return axAnswer(mac::kAXErrorIllegalArgument);
}

namespace {

/// A verb on one element, carried out once the caller may use Accessibility
/// and the element can be reached as `reach` asks.
auto axVerb(AxReach reach, Json (World::Private::*call)(const AxTarget&, const Json&)) {
    // Both values are captured by copy because the returned function is kept in the verb table
    // after this call has ended.
    return [reach, call](Verb& v) -> Json {
        auto target = v.d->axReach(v.caller, v.args, reach);
        if (Json* refusal = std::get_if<Json>(&target))
            return std::move(*refusal);
        // Reached only with a target that passed `axReach`. All handlers share this one signature,
        // which is why `axActions` takes arguments it does not use.
        return (v.d->*call)(std::get<AxTarget>(target), v.args);
    };
}

} // namespace

void addAccessibilityVerbs(VerbTable& verbs) {
    using P = World::Private;
    // Reading the element tree asks nothing of the app, so a slow app does
    // not hold these up; a call that names no element names an invalid one.
    constexpr AxReach fromTheTree{.noElement = AxReach::NoElement::invalid, .asksTheApp = false};
    // The only verb here that lets the system-wide element past the existence test, matching the
    // branch at the top of `axCopy`. Opting in another verb means giving its handler such a branch
    // too.
    verbs.add("ax.copy", axVerb({.systemWide = true}, &P::axCopy));
    verbs.add("ax.copyMany", axVerb({}, &P::axCopyMany));
    verbs.add("ax.set", axVerb({}, &P::axSet));
    verbs.add("ax.perform", axVerb({}, &P::axPerform));
    verbs.add("ax.settable", axVerb(fromTheTree, &P::axSettable));
    verbs.add("ax.actions", axVerb(fromTheTree, &P::axActions));
    verbs.add("ax.observe", [](Verb& v) { return v.d->axObserve(v.caller, v.args); });
    // Answers with a plain bool and not an `ax` error code, and does not wait for a slow app.
    verbs.add("ax.exists",
              [](Verb& v) { return v.d->elementExists(v.pid(), v.get("id", std::uint64_t{0})); });
    verbs.add("ax.trusted", [](Verb& v) {
        const bool trusted = v.d->axTrusted(v.caller);
        // The notice is sent in addition to the answer, which stays false for this call. The
        // caller has to ask again later to see a change.
        if (!trusted && v.get("prompt", false))
            v.d->notice(Json{{"notice", "accessibilityPrompt"}, {"program", v.caller.program}});
        return trusted;
    });
}

} // namespace sim
