#include "desktop/AppWindows.h"

#include "app/SetupController.h"
#include "app/WindowSlot.h"
#include "app/views/SetupView.h"
#include "settings/SettingsNav.h"
#include "settings/views/SettingsView.h"
#include "ui/AppWindow.h"

namespace dovrane::desktop {

namespace {

/// A slot's window: an app window of the toolkit.
class SlotAppWindow final : public app::SlotWindow {
public:
    SlotAppWindow(const std::string& title, bool sidebar)
        : window_(title, sidebar) {}

    ui::AppWindow& window() { return window_; }

    Rect frame() const override { return window_.frame(); }
    void setFrameOrigin(Point origin) override { window_.setFrameOrigin(origin); }
    bool isVisible() const override { return window_.isOnScreen(); }
    bool isKeyWindow() const override { return window_.isKeyWindow(); }
    void setFloating(bool floating) override { window_.setFloating(floating); }
    void makeKeyAndOrderFront() override { window_.makeKeyAndOrderFront(); }
    void close() override { window_.close(); }
    void setDidBecomeKey(std::function<void()> handler) override {
        window_.onBecameKey = std::move(handler);
    }

private:
    ui::AppWindow window_;
};

std::unique_ptr<app::SlotWindow> buildSettings(const std::string& title) {
    auto slot = std::make_unique<SlotAppWindow>(title, true);
    auto* view = new app::SettingsView;
    app::SettingsNav& nav = app::SettingsNav::shared();
    view->setTab(nav.tab());
    view->onSelect = [&nav](app::SettingsTab tab) { nav.setTab(tab); };
    // The window lives as long as the process, and so does this.
    static mac::Subscription following;
    following = nav.sinkTab([view](const app::SettingsTab& tab) { view->setTab(tab); });
    slot->window().setContent(view, true);
    return slot;
}

std::unique_ptr<app::SlotWindow> buildSetup(const std::string& title) {
    auto slot = std::make_unique<SlotAppWindow>(title, false);
    ui::AppWindow* window = &slot->window();
    auto* view = new app::SetupView;
    app::SetupController& controller = app::SetupController::shared();
    view->onAction = [&controller](app::SetupAction action) { controller.perform(action); };
    controller.setSink([window, view](const app::SetupModel& model) {
        view->setModel(model);
        // The window is as high as its content and keeps its top edge.
        if (window->content())
            window->fitContent();
    });
    window->setContent(view, false);
    return slot;
}

} // namespace

void installAppWindows() {
    app::WindowSlot::setBuilder([](const std::string& title, bool sidebar) {
        return sidebar ? buildSettings(title) : buildSetup(title);
    });
}

} // namespace dovrane::desktop
