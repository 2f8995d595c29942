#pragma once

// A status item that keeps what the app sets on it, and a menu-bar item
// over it with nothing else behind.

#include "app/MenuBarItem.h"

#include <memory>

namespace dovrane::app::fakes {

struct FakeStatusItem : StatusItem {
    bool visible = true, button = true;
    std::string symbol, description;
    std::function<std::vector<StatusMenuItem>()> menu;

    bool isVisible() const override { return visible; }
    void setVisible(bool v) override { visible = v; }
    bool hasButton() const override { return button; }
    void setImage(const std::string& s, const std::string& d) override {
        symbol = s;
        description = d;
    }
    void setMenu(std::function<std::vector<StatusMenuItem>()> m) override { menu = std::move(m); }
};

inline std::unique_ptr<MenuBarItem> inertMenuBarItem() {
    MenuBarItem::Outside o;
    o.hasDefault = [](std::string_view) { return false; };
    o.writeInteger = [](std::string_view, std::int64_t) {};
    o.makeStatusItem = [](const std::string&) { return std::make_unique<FakeStatusItem>(); };
    return std::make_unique<MenuBarItem>(std::move(o));
}

} // namespace dovrane::app::fakes
