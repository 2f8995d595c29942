// The windows module, the drag snapper and the green button over the Mac
// and each other: the display areas with the bars, the settings, the
// z-order snapshot and the views of the window menu, the move/size hint
// and the snap preview.

#include "app/AppRoot.h"
#include "desktop/MacWindowStore.h"
#include "desktop/SystemSettingsTakeover.h"
#include "desktop/Wiring.h"

namespace dovrane::desktop {

using namespace app;
using namespace windows;

WindowStore::Outside wireWindowStore(AppRoot& root) {
    // The displays of every scan come from the one snapshot.
    return windowStoreOutside(root.scheduler, root.screens.source());
}

WindowsModule::Outside wireWindows(AppRoot& root) {
    WindowsModule::Outside o =
        WindowsModule::Outside::live(root.windowStore, root.scheduler, root.screens.source());
    o.log = root.services.logs.to(Area::windows);
    // Through the defaults tools and hidutil, which take a while: in order
    // on their own queue, which a quit waits for. Queued once the main
    // thread's task is over: the writes hold the defaults' lock, which the
    // rest of that task (the other modules stopping) reads through.
    const auto takeover = std::make_shared<desktop::SettingsTakeover>();
    o.systemSettings = [takeover, &root](const SettingMap& wanted) {
        root.scheduler.mainQueue().async([takeover, wanted, queue = root.systemSettings] {
            queue->async([takeover, wanted] { takeover->apply(wanted); });
        });
    };
    o.linearPointer = [takeover, &root](bool on) {
        root.scheduler.mainQueue().async([takeover, on, queue = root.systemSettings] {
            queue->async([takeover, on] { takeover->linearPointer(on); });
        });
    };
    o.cycle = [&root] { return root.prefs.prefs().windows.cycleDisplays; };
    o.menu = [&root](std::set<WindowMenu::Choice> enabled, WindowsModule::MenuHandler handler,
                     Rect frame) {
        if (root.views.windowMenu)
            root.views.windowMenu(std::move(enabled), std::move(handler), frame);
        else
            root.scheduler.mainQueue().async(
                [handler = std::move(handler)] { handler(std::nullopt); });
    };
    // Made at first use, in the look of that time. A click anywhere closes
    // the hint and so ends the move or size, leaving the window where it is;
    // a close at the end of the mode finds it ended.
    auto hint = std::make_shared<WindowsModule::HintView>();
    o.hint = [&root, hint](std::optional<MoveSizeMode> mode, Rect frame) {
        if (!*hint && root.views.moveSizeHint)
            *hint = root.views.moveSizeHint([&root] { root.windows.endMoveSize(false); });
        if (*hint)
            (*hint)(mode, frame);
    };

    o.prefs = [&root] { return root.prefs.prefs().windows; };
    o.prefsChanges = [&root](std::function<void()> changed) {
        return root.prefs.sinkLater(root.scheduler.mainQueue(),
                                    [changed = std::move(changed)](const Prefs&) { changed(); });
    };
    o.trustGranted = [&root](std::function<void()> granted) {
        // Published before it is stored: hand it to the main queue, skipping
        // the current value.
        auto skip = std::make_shared<bool>(true);
        return root.permission.sinkTrusted(
            [&root, skip, granted = std::move(granted)](const bool& trusted) {
                if (std::exchange(*skip, false) || !trusted)
                    return;
                root.scheduler.mainQueue().async(granted);
            });
    };
    o.zOrder = [&root](bool on, bool readsZooms) {
        ZOrder& z = root.zOrder;
        if (!on) {
            z.stop();
            return;
        }
        z.on = true;
        z.readsZooms = readsZooms;
        if (!readsZooms)
            z.zooms.clear();
        z.refresh();
    };
    o.startGreenButton = [&root] {
        return root.greenButton.start(
            GreenButtonTap::storedMode(root.services.settings.object("greenButtonMode")));
    };
    o.stopGreenButton = [&root] { root.greenButton.stop(); };
    o.greenButtonRefused = [&root](bool refused) { root.greenButtonStatus.refused.set(refused); };
    o.fitFill = [&root] { return root.prefs.prefs().windows.fitFill; };
    return o;
}

DragSnapper::Outside wireDragSnapper(AppRoot& root) {
    DragSnapper::Outside o = DragSnapper::Outside::live(root.windows, root.screens.source());
    o.targets = [&root] { return root.zOrder.targets(); };
    o.show = [&root](SnapPosition zone, std::uint32_t window, Rect frame) {
        root.views.snapPreview.show(zone, window, frame);
    };
    o.hide = [&root] { root.views.snapPreview.hide(); };
    o.prefs = [&root] { return root.prefs.prefs().windows; };
    o.holdZOrder = [&root](bool hold) {
        root.zOrder.held = hold;
        if (!hold)
            root.zOrder.refresh();
    };
    return o;
}

GreenButtonTap::Outside wireGreenButton(AppRoot& root) {
    GreenButtonTap::Outside o = GreenButtonTap::Outside::live();
    o.log = root.services.logs.to(Area::windows);
    o.targets = [&root] { return root.zOrder.published(); };
    // The tap's thread hands the click to the main queue.
    o.fire = [&root](std::uint32_t window, std::function<void()> done) {
        root.scheduler.mainQueue().async([&root, window, done = std::move(done)] {
            root.windows.toggleMaximise(window);
            done();
        });
    };
    return o;
}

} // namespace dovrane::desktop
