/*
 * Builds the setup window or the settings window, each as a toolkit window behind the slot
 * interface, with a content view inside. User input goes from the view to its controller through a
 * callback, and changes come back through a sink that updates the view. The callbacks refer to the
 * toolkit, the controllers and the page services without owning them, so these must outlive the
 * windows.
 */
#include "desktop/AppWindows.h"

#include "app/SetupController.h"
#include "app/WindowSlot.h"
#include "app/views/SetupView.h"
#include "settings/SettingsNav.h"
#include "settings/pages/Pages.h"
#include "settings/views/SettingsView.h"
#include "ui/AppWindow.h"

namespace dovrane::desktop {

namespace {

/// A slot's window: an app window of the toolkit.
class SlotAppWindow final : public app::SlotWindow {
public:
    SlotAppWindow(ui::Toolkit& toolkit, const std::string& title, bool sidebar)
        : window_(toolkit, title, sidebar) {}

    ui::AppWindow& window() { return window_; }
    /// Kept for as long as the window: what ties its content to a
    /// controller.
    void keep(Subscription subscription) { kept_ = std::move(subscription); }

    Rect frame() const override { return window_.frame(); }
    void setFrameOrigin(Point origin) override { window_.setFrameOrigin(origin); }
    bool isVisible() const override { return window_.isOnScreen(); }
    bool isKeyWindow() const override { return window_.isKeyWindow(); }
    void setFloating(bool floating) override { window_.setFloating(floating); }
    void makeKeyAndOrderFront() override { window_.makeKeyAndOrderFront(); }
    void drawAhead() override { window_.drawAhead(); }
    void close() override { window_.close(); }
    // There is room for one handler: a further call replaces the earlier one.
    void setDidBecomeKey(std::function<void()> handler) override {
        window_.onBecameKey = std::move(handler);
    }

private:
    ui::AppWindow window_;
    // Declared after window_ and so destroyed before it: the subscription is let go while the view
    // its sink points to still exists.
    Subscription kept_;
};

std::unique_ptr<app::SlotWindow> buildSettings(ui::Toolkit& toolkit, const std::string& title,
                                               settings::SettingsNav& nav,
                                               const settings::PageServices& pages) {
    auto slot = std::make_unique<SlotAppWindow>(toolkit, title, true);
    // A page is made when the view asks for its tab, not here.
    auto* view =
        new settings::SettingsView(toolkit.palette, [&toolkit, &pages](settings::SettingsTab tab) {
            return settings::makePage(tab, toolkit, pages);
        });
    // The starting tab is set before onSelect is attached, so it cannot come back to the nav as a
    // choice by the user. After that a selection goes to the nav, and the nav's sink sets the
    // view's tab, just as for a tab chosen elsewhere.
    view->setTab(nav.tab());
    view->onSelect = [&nav](settings::SettingsTab tab) { nav.setTab(tab); };
    slot->keep(nav.sinkTab([view](const settings::SettingsTab& tab) { view->setTab(tab); }));
    slot->window().setContent(view, true);
    return slot;
}

std::unique_ptr<app::SlotWindow> buildSetup(ui::Toolkit& toolkit, const std::string& title,
                                            app::SetupController& controller) {
    auto slot = std::make_unique<SlotAppWindow>(toolkit, title, false);
    // Stays valid after the return: the slot lives on the heap, and handing over the unique_ptr
    // does not move it.
    ui::AppWindow* window = &slot->window();
    auto* view = new app::SetupView(toolkit.palette);
    // Attached before the sink, because the rows copy onAction while a model is laid out.
    view->onAction = [&controller](app::SetupAction action) { controller.perform(action); };
    // Set before the window has its content. A model that arrives in between is laid out by the
    // view, and the check for content skips the fitting.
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

std::unique_ptr<app::SlotWindow> buildAppWindow(ui::Toolkit& toolkit, const std::string& title,
                                                bool sidebar, settings::SettingsNav& nav,
                                                app::SetupController& setup,
                                                const settings::PageServices& pages) {
    // The flag picks the content as well as the window's style; the controller of the other window
    // goes unused.
    return sidebar ? buildSettings(toolkit, title, nav, pages) : buildSetup(toolkit, title, setup);
}

} // namespace dovrane::desktop
