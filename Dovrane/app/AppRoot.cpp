/*
 * Builds the app's parts as one tree, then joins the ones that have to call each other. Each part
 * gets its hooks from a `wire*` function, which is handed the root while it is still being built;
 * members come up in the header's declaration order, whatever the order of the initialiser list.
 * The constructor body adds the links that need finished members, and the destructor reports the
 * stalls before any member is destroyed.
 */
#include "app/AppRoot.h"

#include "desktop/Wiring.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace dovrane::app {

using namespace desktop;

namespace {

/// A window the store closes is the user's own close action for quit on close.
windows::WindowStore::Outside withCloseActions(windows::WindowStore::Outside outside,
                                               AppRoot& root) {
    // Added while the store is still to be built and `quitOnClose` does not exist yet, so the hook
    // keeps only a reference to the root and reaches the module when it is called.
    outside.userClosedSomething = [&root](mac::pid_t pid, double uptime) {
        root.quitOnClose.userClosedSomething(pid, uptime);
    };
    return outside;
}

} // namespace

AppRoot::AppRoot(mac::Scheduler& scheduler, ViewFactories views)
    : scheduler(scheduler)
    , views(std::move(views))
    , stalls(wireStalls(*this))
    , prefs(wirePrefs(*this))
    , permission(scheduler, wirePermission(*this))
    , watchdog(scheduler, wireWatchdog(*this))
    , updater(wireUpdater(*this))
    , windowStore(scheduler, withCloseActions(wireWindowStore(*this), *this))
    , zOrder(scheduler, windowStore, dovrane::windows::ZOrder::Outside::system(screens.source()))
    , greenButton(wireGreenButton(*this))
    , thumbnails(scheduler, wireThumbnails(*this))
    , dock(scheduler, taskbar::DockTools::system())
    , systemSettings(
          scheduler.makeSerialQueue("uk.co.kestovan.dovrane.system-settings", QoS::utility))
    , badges(scheduler, taskbar::DockBadges::Outside::system())
    , desktops(scheduler, wireDesktops(*this))
    , taskbar(wireTaskbar(*this))
    , keyboard(scheduler, wireKeyboard(*this))
    , quitOnClose(windowStore, scheduler, wireQuitOnClose(*this))
    , switcher(scheduler, wireSwitcher(*this))
    , previews(wirePreviews(*this))
    , windows(windowStore, wireWindows(*this))
    , dragSnapper(windows, wireDragSnapper(*this))
    , runBox(scheduler, wireRunBox(*this),
             [this](start::RunBoxActions& actions) { return this->views.runBox(actions); })
    , power(wirePower(*this))
    , winX(wireWinX(*this))
    , extras(wireExtras(*this))
    , menuBar(scheduler, wireMenuBar(*this))
    , modules(wireModules(*this))
    , quickMenu(scheduler, wireQuickMenu(*this))
    , setup(scheduler, permission, keyboard, prefs, wireSetup(*this))
    , settingsPages(*this)
    , setupSlot(WindowSlot::setupTitle(), false, wireSlot(*this))
    , settingsSlot(WindowSlot::settingsTitle(), true, wireSlot(*this), &settingsNav)
    , tray(scheduler, wireTray(*this))
    , devices(scheduler)
    , delegate(std::make_shared<AppDelegate>(wireDelegate(*this))) {
    // Without an event dispatcher on this thread the meter stays unattached. With one, the
    // application object must exist as well, since it is dereferenced here.
    if (auto* loop = QAbstractEventDispatcher::instance())
        stalls.attach(*loop, *QCoreApplication::instance());
    // The work areas leave room for the bars as they are at each read.
    screens.barsFrom([this] {
        return ScreenBars{taskbar.barFrames(), prefs.prefs().taskbar.position};
    });
    // The constructor's parameter hides the member of the same name and has been moved from by
    // now, hence `this->views`. The factory may be empty; it is then skipped.
    if (this->views.previews)
        this->views.previews(previews);
    // The windows module switches drag snapping with its settings.
    windows.dragSnapping = [this](bool on) {
        if (on)
            dragSnapper.start();
        else
            dragSnapper.stop();
    };
}

AppRoot::~AppRoot() {
    stalls.report();
}

} // namespace dovrane::app
