#include "app/AppRoot.h"

#include "desktop/Wiring.h"

namespace dovrane::app {

using namespace desktop;

AppRoot::AppRoot(mac::Scheduler& scheduler, ViewFactories views)
    : scheduler(scheduler)
    , views(std::move(views))
    , prefs(wirePrefs(*this))
    , permission(scheduler, wirePermission(*this))
    , watchdog(scheduler, wireWatchdog(*this))
    , updater(wireUpdater(*this))
    , windowStore(scheduler, WindowStore::Outside::system())
    , zOrder(scheduler, windowStore, ZOrder::Outside::system(screens.source()))
    , greenButton(wireGreenButton(*this))
    , thumbnails(scheduler, wireThumbnails(*this))
    , badges(scheduler, DockBadges::Outside::system())
    , desktops(scheduler, wireDesktops(*this))
    , taskbar(wireTaskbar(*this))
    , keyboard(scheduler, wireKeyboard(*this))
    , quitOnClose(windowStore)
    , switcher(scheduler, wireSwitcher(*this))
    , windows(windowStore, wireWindows(*this))
    , dragSnapper(windows, wireDragSnapper(*this))
    , modules(wireModules(*this))
    , quickMenu(scheduler, wireQuickMenu(*this))
    , setup(scheduler, permission, keyboard, prefs, wireSetup(*this))
    , settingsPages(*this)
    , setupSlot(WindowSlot::setupTitle(), false, wireSlot(*this))
    , settingsSlot(WindowSlot::settingsTitle(), true, wireSlot(*this), &settingsNav)
    , tray(scheduler, wireTray(*this))
    , devices(scheduler)
    , delegate(std::make_shared<AppDelegate>(wireDelegate(*this))) {
    // The work areas leave room for the bars as they are at each read.
    screens.barsFrom([this] {
        return ScreenBars{taskbar.barFrames(), prefs.prefs().taskbar.position};
    });
    if (this->views.previews)
        previews.setFace(this->views.previews(wirePreviews(*this)));
    // The windows module switches drag snapping with its settings.
    windows.dragSnapping = [this](bool on) {
        if (on)
            dragSnapper.start();
        else
            dragSnapper.stop();
    };
}

AppRoot::~AppRoot() = default;

} // namespace dovrane::app
