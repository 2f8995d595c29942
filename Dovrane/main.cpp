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
#include "mac/Bundle.h"
#include "mac/Connection.h"
#include "mac/Dispatch.h"
#include "mac/SignalSource.h"
#include "settings/pages/PageServices.h"
#include "start/views/RunBoxFlyout.h"
#include "start/views/StartMenuFlyout.h"
#include "start/views/WinXMenuView.h"
#include "switcher/views/PreviewsView.h"
#include "switcher/views/SwitcherPanel.h"
#include "switcher/views/ThumbnailImage.h"
#include "taskbar/views/BarView.h"
#include "taskbar/views/GroupListFlyout.h"
#include "taskbar/views/HideHint.h"
#include "taskbar/views/ShowDesktop.h"
#include "taskbar/views/TaskbarPanel.h"
#include "tray/views/TrayItems.h"
#include "ui/Alert.h"
#include "ui/KeyPanel.h"
#include "ui/Palettes.h"
#include "ui/Toolkit.h"
#include "windows/views/MoveSizeHint.h"
#include "windows/views/SnapPreview.h"
#include "windows/views/WindowMenu.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>

#ifdef DOVRANE_TEST_DRIVER
void installTestDriver(dovrane::app::AppRoot& root, dovrane::ui::Toolkit& toolkit);
#endif

namespace {

using namespace dovrane;

/// The views that show one at a time for the whole app, each made at first
/// use, in the look of that time, and what the bars' tray items stand on.
struct LoneViews {
    explicit LoneViews(ui::Toolkit& toolkit)
        : toolkit(toolkit)
        , previews(toolkit) {}

    ui::Toolkit& toolkit;
    std::unique_ptr<windows::MoveSizeHint> moveSizeHint;
    std::unique_ptr<windows::SnapPreview> snapPreview;
    std::unique_ptr<taskbar::HideHint> hideHint;
    std::unique_ptr<start::RunToast> runToast;
    std::unique_ptr<start::WinXMenuView> winX;
    /// The panel the menus of other apps' windows pop up from.
    std::unique_ptr<ui::KeyPanel> keyPanel;
    switcher::PreviewsView previews;
    /// The tray's services over the Mac, owned by the composition root: set
    /// once it is made, before any bar is.
    tray::TrayMac* trayMac = nullptr;
    tray::TrayDevices* trayDevices = nullptr;
    taskbar::BarView::TrayFactory trayItems = [this](taskbar::TraySlot slot, QWidget* parent) {
        return tray::makeTrayItem(toolkit, *trayMac, *trayDevices, slot, parent);
    };
    /// The settings pages' services as the settings window's pages get them.
    std::optional<settings::PageServices> pages;

    windows::SnapPreview& preview() {
        if (!snapPreview)
            snapPreview = std::make_unique<windows::SnapPreview>(toolkit);
        return *snapPreview;
    }
    ui::KeyPanel& menuPanel() {
        if (!keyPanel)
            keyPanel = std::make_unique<ui::KeyPanel>(toolkit);
        return *keyPanel;
    }
};

switcher::PreviewsView::Outside previewsOutside(switcher::PreviewSource source) {
    switcher::PreviewsView::Outside o;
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
        const switcher::PreviewTile made = tile(button);
        return switcher::SwitcherTileView::Model{made.window, QString::fromStdString(made.appName),
                                                 taskbar::BarView::iconImage(made.icon, 96),
                                                 std::nullopt};
    };
    return o;
}

app::ViewFactories viewFactories(ui::Toolkit& toolkit, LoneViews& lone) {
    app::ViewFactories v;
    v.palette = [&toolkit](BarTheme theme) { toolkit.palette = ui::Palette::of(theme); };

    v.barPanel = [&toolkit,
                  &lone](const taskbar::BarScreen& screen, std::uint32_t display,
                         const TaskbarPrefs& prefs,
                         taskbar::BarActions& actions) -> std::unique_ptr<taskbar::BarPanelHandle> {
        return std::make_unique<taskbar::TaskbarPanel>(toolkit, lone.trayItems, lone.previews,
                                                       screen, display, prefs, actions);
    };
    v.groupList =
        [&toolkit](taskbar::BarActions& actions,
                   std::function<void()> openChanged) -> std::unique_ptr<taskbar::GroupListHandle> {
        auto list =
            std::make_unique<taskbar::GroupListFlyout>(toolkit, actions.list, actions.faces);
        list->onOpenChange = std::move(openChanged);
        return list;
    };
    v.desktopPeek = [&toolkit] { return std::make_unique<taskbar::ShowDesktop>(toolkit); };
    v.hideHint = [&lone](const Rect& visibleFrame) {
        if (!lone.hideHint)
            lone.hideHint = std::make_unique<taskbar::HideHint>(lone.toolkit);
        lone.hideHint->showOn(visibleFrame);
    };

    v.switcherPanel = [&toolkit] { return std::make_unique<switcher::SwitcherPanel>(toolkit); };
    v.previews = [&lone](switcher::TaskbarPreviews& module) {
        lone.previews.setOutside(previewsOutside(module.source()));
        lone.previews.attach(module);
    };

    v.windowMenu = [&lone](std::set<windows::WindowMenu::Choice> enabled,
                           windows::WindowsModule::MenuHandler handler, Rect frame) {
        windows::WindowMenu::show(enabled, std::move(handler), frame, lone.menuPanel());
    };
    v.moveSizeHint = [&lone](std::function<void()> dismissed) {
        lone.moveSizeHint = std::make_unique<windows::MoveSizeHint>(lone.toolkit);
        windows::MoveSizeHint* hint = lone.moveSizeHint.get();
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

    v.startMenu =
        [&toolkit](start::StartMenuActions& actions, std::function<void()> openChanged,
                   const start::StartMenuUser& user) -> std::unique_ptr<start::StartMenuPanel> {
        auto menu = std::make_unique<start::StartMenuFlyout>(toolkit, actions, user);
        menu->onOpenChange = std::move(openChanged);
        return menu;
    };
    v.confirm = [&toolkit](const std::string& question, const std::string& button) {
        ui::Alert alert(toolkit, question, button,
                        QCoreApplication::translate("Alert", "Cancel").toStdString());
        return alert.runModal();
    };
    v.runBox = [&toolkit](start::RunBoxActions& actions) -> std::unique_ptr<start::RunBoxPanel> {
        return std::make_unique<start::RunBoxFlyout>(toolkit, actions);
    };
    v.runToast = [&lone](const std::string& heading, const std::string& reason,
                         const start::StartAnchor& anchor) {
        if (!lone.runToast)
            lone.runToast = std::make_unique<start::RunToast>(lone.toolkit);
        lone.runToast->show(heading, reason, anchor);
    };

    v.winXMenu = [&lone](const std::vector<start::WinXItem>& items,
                         const start::StartAnchor& anchor, bool barAtTop,
                         std::function<void(start::WinXPick)> done) {
        if (!lone.winX)
            lone.winX = std::make_unique<start::WinXMenuView>(lone.menuPanel());
        lone.winX->popUp(items, anchor, barAtTop, std::move(done));
    };
    v.winXTracking = [&lone] { return lone.winX && lone.winX->tracking(); };
    v.winXCancel = [&lone] {
        if (lone.winX)
            lone.winX->cancel();
    };

    v.slotWindow = [&toolkit, &lone](const std::string& title, bool sidebar,
                                     settings::SettingsNav& nav, app::SetupController& setup,
                                     const settings::PageServices& pages) {
        // The pages' services with the tray items of the bars, for the
        // Taskbar page's preview.
        if (!lone.pages) {
            lone.pages.emplace(pages);
            lone.pages->trayItems = lone.trayItems;
        }
        return desktop::buildAppWindow(toolkit, title, sidebar, nav, setup, *lone.pages);
    };
    return v;
}

constexpr std::string_view usage = R"(usage: Dovrane [--help | --version]

The menu-bar app. Started by hand, it registers its launchd agent and hands
itself over to launchd, which starts it again; it needs the simulated Mac
(simmacd) on the session bus.
)";

/// The command line, read before Qt takes any of it: none to run the app,
/// else the exit status.
std::optional<int> commandLine(int argc, char* argv[]) {
    if (argc < 2)
        return std::nullopt;
    const std::string_view first = argv[1];
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::cout << "Dovrane "
                  << mac::Bundle::main().string("CFBundleShortVersionString").value_or("?") << "\n";
        return 0;
    }
    const bool known = first == "--help" || first == "-h" || first == "--version";
    std::cerr << "Dovrane: "
              << (known ? "unexpected argument \"" + std::string(argv[2]) + "\""
                        : "unknown argument \"" + std::string(first) + "\"")
              << "\n"
              << usage;
    return 64;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const auto status = commandLine(argc, argv))
        return *status;
    // Qt's own remarks (no runtime folder, a platform that cannot raise a
    // window) are nothing the user can act on: only a fatal one is shown.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg)
            std::cerr << message.toStdString() << "\n";
    });
    // Nothing is drawn on a machine without a display; the app runs all the same.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Without the Mac there is nothing to stand on: say why once and leave,
    // before anything is made that would wait for it.
    if (const auto why = mac::unreachable()) {
        std::cerr << "Dovrane: " << *why << "\n";
        return 1;
    }
    Product::setInfoDictionarySource([] { return mac::Bundle::main().infoDictionary(); });

    // The toolkit over the Mac, which every view draws on.
    desktop::MacDesktop toolkitDesktop(mac::systemScheduler());
    ui::Toolkit toolkit(toolkitDesktop);

    LoneViews lone(toolkit);
    app::AppRoot root(mac::systemScheduler(), viewFactories(toolkit, lone));
    toolkitDesktop.useScreens(root.screens);
    toolkit.barIsAtTop = [&root] {
        return root.prefs.prefs().taskbar.position == BarPosition::top;
    };
    // The bars' tray items over the Mac.
    lone.trayMac = &root.tray;
    lone.trayDevices = &root.devices;

    root.services.apps.runAsAccessory();
#ifdef DOVRANE_TEST_DRIVER
    installTestDriver(root, toolkit);
#endif

    // Launching has finished once the event loop turns.
    app::AppDelegate& delegate = *root.delegate;
    QTimer::singleShot(0, [&delegate] { delegate.applicationDidFinishLaunching(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    // Asked to end, as at a logout: quit in order, putting back what the
    // modules changed.
    const auto terminate =
        mac::makeSignalSource(SIGTERM, mac::mainQueue(), [&delegate] { delegate.terminate(); });
    const auto interrupt =
        mac::makeSignalSource(SIGINT, mac::mainQueue(), [&delegate] { delegate.terminate(); });
    return QApplication::exec();
}
