// Dovrane, the main app: a menu-bar agent without a Dock icon or a menu bar
// of its own, normally run by launchd as its own agent (see AppDelegate.h
// for its start-up and shutdown).
//
// The one place that joins the views to the controllers: it makes the
// toolkit's desktop, the views' makers and then the app's composition root,
// which owns everything else.

#include "DovraneKit/Product.h"
#include "app/AppRoot.h"
#include "desktop/AppWindows.h"
#include "desktop/MacDesktop.h"
#include "mac/Application.h"
#include "mac/Bundle.h"
#include "mac/Dispatch.h"
#include "mac/SignalSource.h"
#include "switcher/views/SwitcherPanel.h"
#include "switcher/views/TaskbarPreviews.h"
#include "switcher/views/ThumbnailImage.h"
#include "taskbar/views/BarView.h"
#include "taskbar/views/GroupListFlyout.h"
#include "taskbar/views/HideHint.h"
#include "taskbar/views/ShowDesktop.h"
#include "taskbar/views/TaskbarPanel.h"
#include "tray/views/TrayItems.h"
#include "ui/Flyout.h"
#include "ui/Palettes.h"
#include "windows/views/MoveSizeHint.h"
#include "windows/views/SnapPreview.h"
#include "windows/views/WindowMenu.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdlib>

#ifdef DOVRANE_TEST_DRIVER
void installTestDriver(dovrane::app::AppRoot& root);
#endif

namespace {

using namespace dovrane;

/// The views that show one at a time for the whole app, each made at first
/// use, in the look of that time.
struct LoneViews {
    std::unique_ptr<app::MoveSizeHint> moveSizeHint;
    std::unique_ptr<windows::SnapPreview> snapPreview;
    std::unique_ptr<taskbar::HideHint> hideHint;
    switcher::TaskbarPreviews previews;

    windows::SnapPreview& preview() {
        if (!snapPreview)
            snapPreview = std::make_unique<windows::SnapPreview>();
        return *snapPreview;
    }
};

switcher::TaskbarPreviews::Outside previewsOutside(app::PreviewSource source) {
    switcher::TaskbarPreviews::Outside o;
    o.granted = std::move(source.granted);
    o.popupOpen = std::move(source.popupOpen);
    // The previews' tiles draw Qt's images: the picture becomes one here,
    // sharing the capture's pixels.
    o.thumbnail = [thumbnail = std::move(source.thumbnail)](
                      std::uint32_t id, std::function<void(std::optional<QImage>)> done) {
        thumbnail(id, [done = std::move(done)](std::optional<Image> image) {
            done(image ? std::optional(switcher::qImageOf(*image)) : std::nullopt);
        });
    };
    o.focus = std::move(source.focus);
    o.close = std::move(source.close);
    o.tileModel = [tile = std::move(source.tile)](const TaskbarButton& button) {
        const app::PreviewTile made = tile(button);
        return switcher::SwitcherTileView::Model{made.window, QString::fromStdString(made.appName),
                                                 taskbar::BarView::iconImage(made.icon, 96),
                                                 std::nullopt};
    };
    return o;
}

app::ViewFactories viewFactories(LoneViews& lone) {
    app::ViewFactories v;
    v.palette = [](BarTheme theme) { ui::Palette::setCurrent(ui::Palette::of(theme)); };

    v.barPanel = [](const taskbar::BarScreen& screen, std::uint32_t display,
                    const TaskbarPrefs& prefs,
                    taskbar::BarActions& actions) -> std::unique_ptr<taskbar::BarPanelHandle> {
        return std::make_unique<taskbar::TaskbarPanel>(screen, display, prefs, actions);
    };
    v.groupList =
        [](taskbar::BarActions& actions,
           std::function<void()> openChanged) -> std::unique_ptr<taskbar::GroupListHandle> {
        auto list = std::make_unique<taskbar::GroupListFlyout>(actions.list, actions.faces);
        list->onOpenChange = std::move(openChanged);
        return list;
    };
    v.desktopPeek = [] { return std::make_unique<taskbar::ShowDesktop>(); };
    v.hideHint = [&lone](const Rect& visibleFrame) {
        if (!lone.hideHint)
            lone.hideHint = std::make_unique<taskbar::HideHint>();
        lone.hideHint->showOn(visibleFrame);
    };

    v.switcherPanel = [] { return std::make_unique<switcher::SwitcherPanel>(); };
    v.previews = [&lone](app::PreviewSource source) {
        lone.previews.setOutside(previewsOutside(std::move(source)));
        switcher::TaskbarPreviews::setShared(&lone.previews);
        switcher::TaskbarPreviews* previews = &lone.previews;
        return app::TaskbarPreviews::Face{[previews] { previews->start(); },
                                          [previews] { previews->stop(); },
                                          [previews] { previews->dismiss(); }};
    };

    v.windowMenu = [](std::set<app::WindowMenu::Choice> enabled,
                      app::WindowsModule::MenuHandler handler,
                      Rect frame) { app::WindowMenu::show(enabled, std::move(handler), frame); };
    v.moveSizeHint = [&lone](std::function<void()> dismissed) {
        lone.moveSizeHint = std::make_unique<app::MoveSizeHint>();
        app::MoveSizeHint* hint = lone.moveSizeHint.get();
        hint->onOpenChange = [hint, dismissed = std::move(dismissed)] {
            if (!hint->isOpen())
                dismissed();
        };
        return [hint](std::optional<MoveSizeMode> mode, Rect frame) {
            if (mode)
                hint->show(*mode, frame);
            else
                hint->close();
        };
    };
    v.snapPreview = {[&lone](SnapPosition zone, std::uint32_t window, Rect frame) {
                         lone.preview().show(zone, window, frame);
                     },
                     [&lone] { lone.preview().hide(); }};

    v.slotWindow = desktop::buildAppWindow;
    return v;
}

} // namespace

int main(int argc, char* argv[]) {
    // Nothing is drawn on a machine without a display; the app runs all the same.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Product::setInfoDictionarySource([] { return mac::Bundle::main().infoDictionary(); });

    // The toolkit's Mac, which every view draws on.
    desktop::MacDesktop toolkitDesktop(mac::systemScheduler());
    ui::Desktop::setCurrent(&toolkitDesktop);

    LoneViews lone;
    app::AppRoot root(mac::systemScheduler(), viewFactories(lone));
    toolkitDesktop.useScreens(root.screens);
    ui::Flyout::setBarIsAtTop(
        [&root] { return root.prefs.prefs().taskbar.position == BarPosition::top; });
    // The bars' tray items over the Mac.
    tray::TrayMac::setCurrent(&root.tray);
    tray::TrayDevices::setCurrent(&root.devices);
    taskbar::BarView::setTrayFactory(tray::makeTrayItem);

    mac::NSApplication::shared().setActivationPolicy(mac::ActivationPolicy::accessory);
#ifdef DOVRANE_TEST_DRIVER
    installTestDriver(root);
#endif

    // Launching has finished once the event loop turns.
    app::AppDelegate& delegate = *root.delegate;
    QTimer::singleShot(0, [&delegate] { delegate.applicationDidFinishLaunching(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    // Asked to end, as at a logout: quit in order, putting back what the
    // modules changed.
    const auto terminate = mac::makeSignalSource(SIGTERM, mac::mainQueue(), QApplication::quit);
    const auto interrupt = mac::makeSignalSource(SIGINT, mac::mainQueue(), QApplication::quit);
    const int status = QApplication::exec();
    switcher::TaskbarPreviews::setShared(nullptr);
    return status;
}
