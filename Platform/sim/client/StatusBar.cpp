/*
 * Puts a status item into the simulated Mac's status bar and runs its menu, action and hover
 * handlers. Setters keep what the program needs later in a shared State and send the world what it
 * has to draw. In return the world sends notices, which are filtered by process, moved to the main
 * queue and matched by item name. Opening builds the menu and answers with its items under the
 * notice's serial; a later choice must carry that serial to run an item's action.
 */
#include "mac/StatusBar.h"

#include "mac/Dispatch.h"
#include "mac/WindowServer.h"
#include "sim/client/Link.h"

#include <unistd.h>

namespace mac {

namespace {

using sim::Json;

/// A status item of this program in the simulated Mac's status bar. The
/// world tells it when a person opens its menu or chooses an item; both
/// are handled on the main queue, as AppKit calls a menu's delegate and its
/// items' actions there.
class SimStatusItem final : public NSStatusItem {
public:
    explicit SimStatusItem(std::string name)
        : state_(std::make_shared<State>()) {
        state_->name = std::move(name);
        sim::callOrNone("statusItem.set", Json{{"name", state_->name}, {"visible", true}});
        // The handler and the blocks it queues hold State weakly, so a notice still waiting on the
        // main queue when the item is destroyed finds nothing and is dropped.
        notices_ = sim::addNoticeHandler([weak = std::weak_ptr<State>(state_)](const Json& n) {
            // Notices for other programs arrive here too; one without a pid reads as 0 and is
            // dropped as well.
            if (n.value("pid", 0) != getpid())
                return;
            const std::string kind = n.value("notice", "");
            if (kind != "statusItem.open" && kind != "statusItem.choose" &&
                kind != "statusItem.hover")
                return;
            mainQueue().async([weak, n, kind] {
                auto state = weak.lock();
                // Items of one process are told apart by name alone, so two with the same name
                // would both react.
                if (!state || n.value("name", "") != state->name)
                    return;
                if (kind == "statusItem.open")
                    state->open(n.value("serial", std::uint64_t{0}));
                else if (kind == "statusItem.choose")
                    state->choose(n);
                else if (const auto& hover =
                             n.value("inside", false) ? state->entered : state->exited)
                    hover();
            });
        });
    }

    ~SimStatusItem() override {
        // The handler goes first, so that no further notice is queued for an item being removed.
        sim::removeNoticeHandler(notices_);
        sim::callOrNone("statusItem.remove", Json{{"name", state_->name}});
    }

    bool isVisible() const override { return state_->visible; }
    void setVisible(bool visible) override {
        state_->visible = visible;
        sim::callOrNone("statusItem.set", Json{{"name", state_->name}, {"visible", visible}});
    }
    bool hasButton() const override { return true; }
    void setImage(const std::string& symbolName,
                  const std::string& accessibilityDescription) override {
        sim::callOrNone("statusItem.set", Json{{"name", state_->name},
                                               {"symbol", symbolName},
                                               {"description", accessibilityDescription}});
    }
    void setMenu(std::function<std::vector<NSMenuItem>()> menuNeedsUpdate) override {
        // Nothing is sent to the world here: the menu is built afresh at each opening.
        state_->delegate = std::move(menuNeedsUpdate);
    }
    void setLength(double length) override {
        state_->length = length;
        sim::callOrNone("statusItem.set", Json{{"name", state_->name}, {"length", length}});
    }
    // The length last set, or variableLength before that; not a width measured by the world.
    double length() const override { return state_->length; }
    void setAction(std::function<void()> action) override { state_->action = std::move(action); }
    void setAccessibilityLabel(const std::string& label) override {
        sim::callOrNone("statusItem.set", Json{{"name", state_->name}, {"label", label}});
    }
    void setHoverHandlers(std::function<void()> entered, std::function<void()> exited) override {
        state_->entered = std::move(entered);
        state_->exited = std::move(exited);
    }
    std::optional<std::uint32_t> display() const override {
        // The menu bar of the main display holds the status items.
        for (const DisplayInfo& d : CGGetActiveDisplayList())
            if (d.main)
                return d.id;
        return std::nullopt;
    }

private:
    // Has no lock: notices touch it on the main queue, so the item's setters belong on the main
    // thread too.
    struct State {
        std::string name;
        bool visible = true;
        std::function<std::vector<NSMenuItem>()> delegate;
        // The items of the last opening. A choice is looked up here and not in a newly built menu,
        // so the action that runs belongs to the menu that was shown.
        std::vector<NSMenuItem> shown;
        std::uint64_t serial = 0;
        double length = NSStatusItem::variableLength;
        std::function<void()> action;
        std::function<void()> entered;
        std::function<void()> exited;

        void open(std::uint64_t openingSerial) {
            // A button without a menu runs its action; the click still
            // answers, with no items.
            if (!delegate && action)
                action();
            shown = delegate ? delegate() : std::vector<NSMenuItem>{};
            serial = openingSerial;
            Json items = Json::array();
            for (const NSMenuItem& item : shown) {
                if (item.separator)
                    items.push_back(Json{{"separator", true}});
                else
                    items.push_back(Json{{"title", item.title},
                                         {"key", item.keyEquivalent},
                                         {"checked", item.checked},
                                         {"enabled", item.enabled}});
            }
            sim::callOrNone("statusItem.menu",
                            Json{{"name", name}, {"serial", serial}, {"items", items}});
        }

        void choose(const Json& n) {
            // A choice from an earlier opening is ignored: after openings 7 and 8, one carrying 7
            // does nothing, as its titles may now stand for other items.
            if (n.value("serial", std::uint64_t{0}) != serial)
                return;
            const std::string title = n.value("title", "");
            for (const NSMenuItem& item : shown) {
                // The first item with the title decides, even when it is disabled or has no
                // action; a later one with the same title is not reached.
                if (!item.separator && item.title == title) {
                    if (item.enabled && item.action)
                        item.action();
                    return;
                }
            }
        }
    };

    std::shared_ptr<State> state_;
    std::uint64_t notices_ = 0;
};

} // namespace

std::unique_ptr<NSStatusItem> makeStatusItem(const std::string& autosaveName) {
    return std::make_unique<SimStatusItem>(autosaveName);
}

} // namespace mac
