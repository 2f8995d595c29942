// Dovrane, the main app: a menu-bar agent without a Dock icon or a menu bar
// of its own, normally run by launchd as its own agent (see AppDelegate.h
// for its start-up and shutdown).

#include "DovraneKit/Product.h"
#include "app/AppDelegate.h"
#include "desktop/AppWindows.h"
#include "desktop/MacDesktop.h"
#include "mac/Application.h"
#include "mac/Bundle.h"
#include "mac/Dispatch.h"
#include "mac/SignalSource.h"
#include "mac/WindowServer.h"
#include "prefs/PrefsStore.h"
#include "switcher/SwitcherModule.h"
#include "switcher/TaskbarPreviews.h"
#include "switcher/ThumbnailCache.h"
#include "switcher/views/SwitcherPanel.h"
#include "switcher/views/TaskbarPreviews.h"
#include "switcher/views/ThumbnailImage.h"
#include "taskbar/QuickMenu.h"
#include "taskbar/TaskbarModule.h"
#include "taskbar/views/BarView.h"
#include "taskbar/views/GroupListFlyout.h"
#include "taskbar/views/HideHint.h"
#include "taskbar/views/ShowDesktop.h"
#include "taskbar/views/TaskbarPanel.h"
#include "tray/MacDevices.h"
#include "tray/MacTray.h"
#include "tray/views/TrayItems.h"
#include "ui/Flyout.h"
#include "ui/Palettes.h"
#include "windows/DragSnapper.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"
#include "windows/views/MoveSizeHint.h"
#include "windows/views/SnapPreview.h"
#include "windows/views/WindowMenu.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdlib>

#ifdef DOVRANE_TEST_DRIVER
void installTestDriver();
#endif

namespace {

/// The windows module's Alt+Space menu and its move/size hint.
void installWindowViews() {
    using dovrane::app::WindowsModule;
    WindowsModule::menuView() = [](std::set<dovrane::app::WindowMenu::Choice> enabled,
                                   WindowsModule::MenuHandler handler, dovrane::Rect frame) {
        dovrane::app::WindowMenu::show(enabled, std::move(handler), frame);
    };
    WindowsModule::hintView() = [](std::optional<dovrane::MoveSizeMode> mode, dovrane::Rect frame) {
        using dovrane::app::MoveSizeHint;
        // Made at first use, in the look of that time.
        static MoveSizeHint& hint = []() -> MoveSizeHint& {
            MoveSizeHint& made = MoveSizeHint::shared();
            // A click anywhere closes the hint and so ends the move or size,
            // leaving the window where it is; a close at the end of the mode
            // finds it ended.
            made.onOpenChange = [&made] {
                if (!made.isOpen())
                    WindowsModule::shared().endMoveSize(false);
            };
            return made;
        }();
        if (mode)
            hint.show(*mode, frame);
        else
            hint.close();
    };
}

void installPreviews() {
    using dovrane::app::TaskbarModule;
    using dovrane::app::WindowStore;
    using dovrane::switcher::TaskbarPreviews;
    TaskbarPreviews::Outside o;
    o.granted = [] { return mac::CGPreflightScreenCaptureAccess(); };
    o.popupOpen = [] { return TaskbarModule::shared().popupOpen(); };
    o.thumbnail = [](std::uint32_t id, std::function<void(std::optional<QImage>)> done) {
        if (!mac::CGPreflightScreenCaptureAccess()) {
            done(std::nullopt);
            return;
        }
        // The previews' tiles draw Qt's images: the picture becomes one here,
        // sharing the capture's pixels.
        dovrane::app::ThumbnailCache::shared().image(
            id, dovrane::app::ThumbnailCache::previewPixels, dovrane::app::ThumbnailCache::maxAge,
            [done = std::move(done)](std::optional<dovrane::Image> image) {
                done(image ? std::optional(dovrane::switcher::qImageOf(*image)) : std::nullopt);
            });
    };
    o.focus = [](std::uint32_t id) { WindowStore::shared().focus(id); };
    o.close = [](std::uint32_t id) { WindowStore::shared().close(id); };
    o.tileModel = [](const dovrane::TaskbarButton& button) {
        const auto* window = std::get_if<dovrane::TaskbarButton::Window>(&button.kind);
        TaskbarModule& taskbar = TaskbarModule::shared();
        return dovrane::switcher::SwitcherTileView::Model{
            window ? window->id : 0, QString::fromStdString(taskbar.appName(button)),
            dovrane::taskbar::BarView::iconImage(taskbar.buttonIcon(button), 96), std::nullopt};
    };
    TaskbarPreviews::shared().setOutside(std::move(o));
    auto& face = dovrane::app::TaskbarPreviews::face();
    face.start = [] { TaskbarPreviews::shared().start(); };
    face.stop = [] { TaskbarPreviews::shared().stop(); };
    face.dismiss = [] { TaskbarPreviews::shared().dismiss(); };
}

} // namespace

int main(int argc, char* argv[]) {
    // Nothing is drawn on a machine without a display; the app runs all the same.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    dovrane::Product::setInfoDictionarySource([] { return mac::Bundle::main().infoDictionary(); });

    // The toolkit's Mac, the look of the settings and the bar's side.
    static dovrane::desktop::MacDesktop desktop(mac::systemScheduler());
    dovrane::ui::Desktop::setCurrent(&desktop);
    dovrane::desktop::installAppWindows();
    dovrane::app::paletteSink() = [](dovrane::BarTheme theme) {
        dovrane::ui::Palette::setCurrent(dovrane::ui::Palette::of(theme));
    };
    dovrane::ui::Flyout::setBarIsAtTop([] {
        return dovrane::app::PrefsStore::shared().prefs().taskbar.position ==
               dovrane::BarPosition::top;
    });

    // The taskbar's bars are the views' panels.
    dovrane::app::TaskbarModule::panelFactory() =
        [](const dovrane::taskbar::BarScreen& screen, std::uint32_t display,
           const dovrane::TaskbarPrefs& prefs, dovrane::taskbar::BarActions& actions)
        -> std::unique_ptr<dovrane::taskbar::BarPanelHandle> {
        return std::make_unique<dovrane::taskbar::TaskbarPanel>(screen, display, prefs, actions);
    };
    dovrane::app::hideHintSink() = [](const dovrane::Rect& visibleFrame) {
        dovrane::taskbar::HideHint::shared().showOn(visibleFrame);
    };
    dovrane::app::TaskbarModule::groupListFactory() = [](dovrane::taskbar::BarActions& actions,
                                                         std::function<void()> openChanged)
        -> std::unique_ptr<dovrane::taskbar::GroupListHandle> {
        auto list = std::make_unique<dovrane::taskbar::GroupListFlyout>(actions);
        list->onOpenChange = std::move(openChanged);
        return list;
    };
    dovrane::app::TaskbarModule::peekFactory() = [] {
        return std::make_unique<dovrane::taskbar::ShowDesktop>();
    };

    // The switcher's panel and the taskbar's previews are views too.
    dovrane::app::SwitcherModule::panelFactory() = [] {
        return std::make_unique<dovrane::switcher::SwitcherPanel>();
    };
    installPreviews();
    installWindowViews();

    // The drag snapper's preview is a view as well.
    dovrane::app::DragSnapper::previewFace() = {
        [](dovrane::SnapPosition zone, std::uint32_t window, dovrane::Rect frame) {
            dovrane::windows::SnapPreview::shared().show(zone, window, frame);
        },
        [] { dovrane::windows::SnapPreview::shared().hide(); }};
    // The windows module switches it with its settings. The snapper is made
    // after the module, so it goes before it at exit.
    dovrane::app::WindowsModule::shared().dragSnapping = [](bool on) {
        dovrane::app::DragSnapper& snapper = dovrane::app::DragSnapper::shared();
        if (on)
            snapper.start();
        else
            snapper.stop();
    };

    // The bars' tray items over the Mac.
    static dovrane::tray::MacTray tray(mac::systemScheduler());
    dovrane::tray::TrayMac::setCurrent(&tray);
    static dovrane::tray::MacDevices devices(mac::systemScheduler());
    dovrane::tray::TrayDevices::setCurrent(&devices);
    dovrane::taskbar::BarView::setTrayFactory(dovrane::tray::makeTrayItem);

    // The application object holds its delegate weakly; this reference keeps
    // it for the life of the process.
    static std::shared_ptr<dovrane::app::AppDelegate> delegate =
        std::make_shared<dovrane::app::AppDelegate>(dovrane::app::AppDelegate::Outside::system());
    mac::NSApplication::shared().setActivationPolicy(mac::ActivationPolicy::accessory);
#ifdef DOVRANE_TEST_DRIVER
    installTestDriver();
#endif

    // Launching has finished once the event loop turns.
    QTimer::singleShot(0, [] { delegate->applicationDidFinishLaunching(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [] { delegate->applicationWillTerminate(); });
    // Asked to end, as at a logout: quit in order, putting back what the
    // modules changed.
    const auto terminate = mac::makeSignalSource(SIGTERM, mac::mainQueue(), QApplication::quit);
    const auto interrupt = mac::makeSignalSource(SIGINT, mac::mainQueue(), QApplication::quit);
    return QApplication::exec();
}
