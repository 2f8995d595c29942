/*
 * Puts the mac layer's status item behind the app's own `StatusItem` interface, so callers deal in
 * `app::StatusMenuItem` and plain callbacks. Calls go straight through to the one wrapped item,
 * except that the menu is translated on its way. `makeStatusItem` is the way in, since the class
 * itself sits in an unnamed namespace.
 */
#include "desktop/MacStatusItem.h"

#include "mac/StatusBar.h"

namespace dovrane::desktop {

namespace {

class MacStatusItem final : public app::StatusItem {
public:
    explicit MacStatusItem(std::unique_ptr<mac::NSStatusItem> item)
        : item_(std::move(item)) {}

    bool isVisible() const override { return item_->isVisible(); }
    void setVisible(bool visible) override { item_->setVisible(visible); }
    bool hasButton() const override { return item_->hasButton(); }
    void setImage(const std::string& symbolName,
                  const std::string& accessibilityDescription) override {
        item_->setImage(symbolName, accessibilityDescription);
    }
    void setMenu(std::function<std::vector<app::StatusMenuItem>()> menuNeedsUpdate) override {
        // The entries are built each time this closure runs, not when the menu is set, so they
        // follow the caller's current state. `menuNeedsUpdate` returns them by value, which is why
        // strings and actions can be moved out.
        item_->setMenu([menuNeedsUpdate = std::move(menuNeedsUpdate)] {
            std::vector<mac::NSMenuItem> menu;
            for (app::StatusMenuItem& item : menuNeedsUpdate())
                menu.push_back({.title = std::move(item.title),
                                .keyEquivalent = std::move(item.keyEquivalent),
                                .separator = item.separator,
                                .checked = item.checked,
                                .enabled = item.enabled,
                                .action = std::move(item.action)});
            return menu;
        });
    }
    void setLength(double length) override { item_->setLength(length); }
    double length() const override { return item_->length(); }
    void setAction(std::function<void()> action) override { item_->setAction(std::move(action)); }
    void setAccessibilityLabel(const std::string& label) override {
        item_->setAccessibilityLabel(label);
    }
    void setHoverHandlers(std::function<void()> entered, std::function<void()> exited) override {
        item_->setHoverHandlers(std::move(entered), std::move(exited));
    }
    std::optional<std::uint32_t> display() const override { return item_->display(); }

private:
    // Owned by this object alone and used without a null check, so the constructor must be given a
    // real item.
    std::unique_ptr<mac::NSStatusItem> item_;
};

} // namespace

std::unique_ptr<app::StatusItem> makeStatusItem(const std::string& autosaveName) {
    return std::make_unique<MacStatusItem>(mac::makeStatusItem(autosaveName));
}

} // namespace dovrane::desktop
