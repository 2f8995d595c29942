/*
 * Drives another app's menus with Accessibility calls in place of key events. `focusMenuBar` picks
 * its process on the calling thread, then `menuBarTarget` chooses an element and an action on a
 * serial queue. `pressMenuItem` works in place and tries a remembered item before it walks the
 * menu tree with `findMenuItem`. Only `pressMenuItem` touches the item cache, and it takes no
 * lock, so its calls have to stay on one thread.
 */
#include "MenuPress.h"

#include "AXRead.h"
#include "DovraneKit/RuleDraft.h"
#include "mac/KeyboardLayout.h"
#include "mac/Log.h"
#include "mac/Workspace.h"

#include <QString>

namespace dovrane::keys {

using namespace mac;

namespace {

/// Seconds the menu-bar queue waits for an app's answer.
constexpr float menuBarTimeout = 0.3f;
/// The menu bar is searched at depth 0, its menus' items at 2 and their
/// submenus' items at 4: deeper items are never reached.
constexpr int deepestSearch = 5;

constexpr std::uint16_t kUCKeyActionDown = 0;
constexpr std::uint32_t kUCKeyTranslateNoDeadKeysMask = 1;

// Reads a list attribute. Nothing comes back when the call fails and also when the value has
// another type; in the second case `error` stays `kAXErrorSuccess`, so a caller's log line can
// show 0.
std::optional<std::vector<AXUIElement>> elements(const AXUIElement& element,
                                                 std::string_view attribute, AXError& error) {
    AXValue value;
    error = AXUIElementCopyAttributeValue(element, attribute, value);
    if (error != kAXErrorSuccess)
        return std::nullopt;
    if (auto* list = std::get_if<std::vector<AXUIElement>>(&value))
        return std::move(*list);
    return std::nullopt;
}

std::optional<AXUIElement> element(const AXUIElement& parent, std::string_view attribute,
                                   AXError& error) {
    AXValue value;
    error = AXUIElementCopyAttributeValue(parent, attribute, value);
    if (auto* e = std::get_if<AXUIElement>(&value); error == kAXErrorSuccess && e)
        return *e;
    return std::nullopt;
}

std::string strokeKey(KeyStroke stroke) {
    return std::to_string(stroke.key) + "/" + std::to_string(stroke.mods.rawValue());
}

} // namespace

// Translates with modifier state 0 and dead keys off, so an accent key gives its character at once
// instead of waiting for a second key. A failed call or a key that types nothing gives no text.
std::optional<std::string> character(std::uint16_t key, const std::vector<std::uint8_t>& layout) {
    std::uint32_t deadKeyState = 0;
    std::u16string units;
    const OSStatus status = UCKeyTranslate(layout, key, kUCKeyActionDown, 0, LMGetKbdType(),
                                           kUCKeyTranslateNoDeadKeysMask, deadKeyState, 4, units);
    if (status != 0 || units.empty())
        return std::nullopt;
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

MenuPress::Outside MenuPress::Outside::system() {
    Outside o;
    o.frontmostPid = []() -> std::optional<pid_t> {
        if (auto app = NSWorkspace::frontmostApplication())
            return app->processIdentifier;
        return std::nullopt;
    };
    o.menuBarOwnerPid = []() -> std::optional<pid_t> {
        if (auto app = NSWorkspace::menuBarOwningApplication())
            return app->processIdentifier;
        return std::nullopt;
    };
    o.translate = &character;
    o.log = [](std::string_view line) { NSLog(line); };
    return o;
}

MenuPress::MenuPress(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

Queue& MenuPress::queue() {
    if (!queue_)
        queue_ =
            scheduler_.makeSerialQueue("uk.co.kestovan.dovrane.keys.menubar", QoS::userInteractive);
    return *queue_;
}

void MenuPress::focusMenuBar() {
    // Read before the hop to the queue, so the target is the app that owned the menu bar at the
    // time of the call, whatever comes forward while the work waits.
    const std::optional<pid_t> pid = outside_.menuBarOwnerPid();
    // The block holds a bare `this`: the object has to outlive work still on the queue.
    queue().async([this, pid] {
        const std::optional<Target> target = menuBarTarget(pid);
        if (!target)
            return;
        if (const AXError error = AXUIElementPerformAction(target->first, target->second);
            error != kAXErrorSuccess)
            outside_.log("DovraneKeys: menu bar " + target->second + " failed (" +
                         std::to_string(error) + ")");
    });
}

std::optional<MenuPress::Target> MenuPress::menuBarTarget(std::optional<pid_t> pid) {
    const auto fail = [&](std::string_view why, AXError error) {
        outside_.log("DovraneKeys: menu bar: " + std::string(why) + " (" + std::to_string(error) +
                     ")");
        return std::nullopt;
    };
    AXError error = kAXErrorSuccess;
    if (!pid) {
        const AXUIElement systemWide = AXUIElementCreateSystemWide();
        AXUIElementSetMessagingTimeout(systemWide, menuBarTimeout);
        pid_t focused = 0;
        const auto app = element(systemWide, "AXFocusedApplication", error);
        if (!app || AXUIElementGetPid(*app, focused) != kAXErrorSuccess)
            return fail("no front app", kAXErrorNoValue);
        pid = focused;
    }
    const AXUIElement app = AXUIElementCreateApplication(*pid);
    AXUIElementSetMessagingTimeout(app, menuBarTimeout);
    const auto bar = element(app, "AXMenuBar", error);
    if (!bar)
        return fail("no menu bar", error);
    // Selected children mean that a menu is open, so a second call closes it instead of opening
    // another.
    if (auto open = elements(*bar, "AXSelectedChildren", error); open && !open->empty())
        return Target{open->front(), "AXCancel"};
    // The first child is the Apple menu, so index 1 is the app's own; a bar with fewer than two
    // children has nothing to press.
    const auto menus = elements(*bar, "AXChildren", error);
    if (menus && menus->size() >= 2)
        return Target{(*menus)[1], "AXPress"};
    return fail("no app menu", error);
}

bool MenuPress::pressMenuItem(KeyStroke stroke, const Layout& layout) {
    if (!stroke.mods.intersects(Mods::leftCommand | Mods::rightCommand))
        return false;
    const std::optional<pid_t> pid = outside_.frontmostPid();
    if (!pid)
        return false;
    const std::string key = strokeKey(stroke);
    auto& items = cache_[*pid];
    // A remembered item saves the tree walk. When its press fails, the entry is dropped and the
    // search below runs in the same call.
    if (auto cached = items.find(key); cached != items.end()) {
        if (AXUIElementPerformAction(cached->second, "AXPress") == kAXErrorSuccess)
            return true;
        items.erase(cached);
    }
    const std::optional<std::string> character =
        layout ? outside_.translate(stroke.key, *layout) : std::nullopt;
    AXError error = kAXErrorSuccess;
    const auto bar = element(AXUIElementCreateApplication(*pid), "AXMenuBar", error);
    if (!bar)
        return false;
    const auto item = findMenuItem(*bar, 0, stroke, character);
    if (!item)
        return false;
    // Stored before the press, so an item whose press fails stays remembered; the next call tries
    // it once more and drops it on another failure.
    items[key] = *item;
    return AXUIElementPerformAction(*item, "AXPress") == kAXErrorSuccess;
}

// Each level of the tree adds one to `depth`: bar titles are the children seen at depth 0, menus
// at 1, items at 2, submenus at 3 and their items at 4.
std::optional<AXUIElement> MenuPress::findMenuItem(const AXUIElement& element, int depth,
                                                   KeyStroke stroke,
                                                   std::optional<std::string_view> character) {
    if (depth > deepestSearch)
        return std::nullopt;
    AXError error = kAXErrorSuccess;
    const auto children = elements(element, "AXChildren", error);
    if (!children)
        return std::nullopt;
    for (const AXUIElement& child : *children) {
        if (axRead<std::string>(child, "AXRole") == "AXMenuItem" &&
            axRead<bool>(child, "AXEnabled") == true) {
            const auto cmdChar = axRead<std::string>(child, "AXMenuItemCmdChar");
            const auto virtualKey = axRead<std::int64_t>(child, "AXMenuItemCmdVirtualKey");
            const auto modifiers = axRead<std::int64_t>(child, "AXMenuItemCmdModifiers");
            // A missing modifier value counts as 0, which in this attribute means Command alone.
            if (menuShortcutMatches(cmdChar, virtualKey, modifiers.value_or(0), stroke, character))
                return child;
        }
        // A child that didn't match is searched too, disabled ones included: titles and menus
        // aren't matches themselves, but the items lie under them.
        if (auto found = findMenuItem(child, depth + 1, stroke, character))
            return found;
    }
    return std::nullopt;
}

} // namespace dovrane::keys
