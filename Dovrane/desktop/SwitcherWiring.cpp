// The switcher, the window pictures and the taskbar's previews over the Mac
// and the window store.

#include "app/AppRoot.h"
#include "desktop/AppActions.h"
#include "desktop/Wiring.h"
#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/ScreenCaptureKit.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"

#include <algorithm>
#include <map>
#include <memory>

namespace dovrane::desktop {

using namespace app;

namespace {

using Shareable = switcher::ThumbnailCache::Shareable;

// The way back from the cache's own window record to the one ScreenCaptureKit filters take. It
// must carry the same fields as the copy made in `content` below.
mac::SCWindow scWindow(const Shareable& w) {
    return {w.windowID, w.frame, w.title, w.owningPid, w.onScreen};
}

/// A capture as a picture that shares its pixels; none when empty.
std::optional<Image> pictureOf(const mac::CGImage& captured) {
    // The two lay their pixels out alike: the picture shares them, without
    // a copy; it is null when they do not fill it.
    Image image(captured.width, captured.height, captured.pixels);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

// Gives the cache its three steps towards a picture: the list of windows, the size and scale of
// one window, and the capture itself. The list and the capture answer later, on the main queue;
// the size is returned directly.
switcher::ThumbnailCache::Outside wireThumbnails(AppRoot& root) {
    switcher::ThumbnailCache::Outside o;
    o.content = [&root](std::function<void(std::optional<std::vector<Shareable>>)> done) {
        // Desktop windows are left out, but off-screen ones are asked for too, which is why each
        // record says whether its window is on screen.
        mac::SCShareableContentGet(
            true, false,
            [&root, done = std::move(done)](std::optional<mac::SCShareableContent> content,
                                            std::string) {
                // No list means that the request failed, while an empty list means that it worked
                // and found no windows. The cache can tell the two apart.
                std::optional<std::vector<Shareable>> windows;
                if (content) {
                    windows.emplace();
                    for (const mac::SCWindow& w : content->windows)
                        windows->push_back({w.windowID, w.frame, w.title, w.owningPid, w.onScreen});
                }
                // ScreenCaptureKit answers on a queue of its own, so the result moves to the main
                // queue before the cache sees it. The list is moved along, not copied.
                root.scheduler.mainQueue().async(
                    [done, windows = std::move(windows)]() mutable { done(std::move(windows)); });
            });
    };
    o.info = [](const Shareable& window) {
        const mac::SCShareableContentInfo info =
            mac::SCShareableContentInfoFor(mac::SCContentFilter{scWindow(window)});
        // The rectangle is in points and the scale is pixels per point: a window 800 points wide
        // at scale 2 fills 1600 pixels.
        return switcher::ThumbnailCache::ContentInfo{info.contentRect, info.pointPixelScale};
    };
    o.screenshot = [&root](const Shareable& window,
                           const switcher::ThumbnailCache::ShotSettings& settings,
                           switcher::ThumbnailCache::Done done) {
        mac::SCStreamConfiguration configuration;
        configuration.width = settings.width;
        configuration.height = settings.height;
        configuration.showsCursor = settings.showsCursor;
        configuration.ignoreShadowsSingleWindow = settings.ignoreShadowsSingleWindow;
        mac::SCScreenshotManagerCaptureImage(
            mac::SCContentFilter{scWindow(window)}, configuration,
            [&root, done = std::move(done)](std::optional<mac::CGImage> captured, std::string) {
                // Both outcomes arrive on the main queue. A failed capture and one whose pixels do
                // not fill its size both reach `done` as no picture.
                root.scheduler.mainQueue().async([done, captured = std::move(captured)] {
                    done(captured ? pictureOf(*captured) : std::nullopt);
                });
            });
    };
    o.observeMemoryPressure = [&root](std::function<void()> handler) {
        return mac::makeMemoryPressureSource(root.scheduler.mainQueue(), std::move(handler));
    };
    o.addWindowListener = [&root](std::function<void(const std::vector<WindowInfo>&)> listener) {
        root.windowStore.addListener(std::move(listener));
    };
    return o;
}

switcher::SwitcherModule::Outside wireSwitcher(AppRoot& root) {
    switcher::SwitcherModule::Outside o;
    o.windows = [&root] { return root.windowStore.windows(); };
    o.focusOrder = [&root] { return root.windowStore.focusHistory(); };
    // Reads the modifiers as they are at the moment of the call, not as they were when the
    // switcher opened.
    o.optionHeld = [] { return (mac::NSEventModifierFlags() & mac::flags::alternate) != 0; };
    o.focus = [&root](std::uint32_t id) { root.windowStore.focus(id); };
    o.thumbnail = [&root](std::uint32_t id, switcher::ThumbnailCache::Done done) {
        // The preflight check does not put up the system's permission prompt. Without permission
        // `done` runs before this call returns, so callers must cope with an answer that comes at
        // once.
        if (!mac::CGPreflightScreenCaptureAccess()) {
            done(std::nullopt);
            return;
        }
        // The switcher and the taskbar previews draw on one cache and differ in the size they ask
        // for.
        root.thumbnails.image(id, switcher::ThumbnailCache::switcherPixels,
                              switcher::ThumbnailCache::maxAge, std::move(done));
    };
    o.screen = [&root] {
        const Screens& screens = root.screens.current();
        // The screen under the pointer comes first, then the main screen; with neither, the
        // rectangle is empty.
        if (const Screen* s = screens.atScreenPoint(mac::NSEventMouseLocation()))
            return s->visibleFrame;
        const Screen* main = screens.main();
        return main ? main->visibleFrame : Rect{};
    };
    o.observe = [&root](std::function<void(const KeysBridge::Switcher&)> handler) {
        return mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(KeysBridge::Switcher::name), std::nullopt, &root.scheduler.mainQueue(),
            [handler = std::move(handler)](const mac::Notification& n) {
                // A notice that does not decode as a switcher message is dropped, so the handler
                // sees well-formed messages alone.
                if (const auto message =
                        KeysBridge::decodeAs<KeysBridge::Switcher>(n.object, n.userInfo))
                    handler(*message);
            });
    };
    o.addWindowListener = [&root](std::function<void(const std::vector<WindowInfo>&)> listener) {
        root.windowStore.addListener(std::move(listener));
    };
    // The store serves several modules. Each joins and leaves under its own name, so the switcher
    // leaving does not end the taskbar's use.
    o.useWindows = [&root](bool use) {
        if (use)
            root.windowStore.join(Module::switcher);
        else
            root.windowStore.leave(Module::switcher);
    };
    o.dismissPreviews = [&root] { root.previews.dismiss(); };
    // The switcher asks app by app as it shows: the list of running apps
    // is read once for that turn of the main loop, and an app's icon once
    // for the life of its process, rather than two round trips to the Mac
    // per app while the user waits.
    struct Asked {
        // Unset means not yet read in this turn, which differs from a list that was read and is
        // empty.
        std::optional<std::vector<mac::NSRunningApplication>> apps;
        // The bundle identifier is part of the key because the system reuses process numbers: a
        // new app under an old number does not get the old icon. The value may be none, so an app
        // without an icon is remembered too.
        std::map<std::pair<std::int32_t, std::optional<std::string>>,
                 std::optional<taskbar::AppIcon>>
            icons;
    };
    o.runningApp = [&root, asked = std::make_shared<Asked>()](
                       std::int32_t pid) -> std::optional<switcher::SwitcherModule::RunningApp> {
        if (!asked->apps) {
            asked->apps = mac::NSWorkspace::runningApplications();
            // The reset is queued behind the work now running, so further questions in this turn
            // share the list and the next turn reads a new one. The block holds its own share of
            // `asked`, which keeps it valid.
            root.scheduler.mainQueue().async([asked] { asked->apps.reset(); });
        }
        const auto app = std::find_if(asked->apps->begin(), asked->apps->end(),
                                      [pid](const auto& a) { return a.processIdentifier == pid; });
        if (app == asked->apps->end())
            return std::nullopt;
        // The hidden state comes from this turn's list, so it stays current even when the icon is
        // an old one.
        switcher::SwitcherModule::RunningApp running{app->hidden, std::nullopt};
        const auto key = std::make_pair(pid, app->bundleIdentifier);
        auto icon = asked->icons.find(key);
        if (icon == asked->icons.end()) {
            // Entries of apps that have quit are not removed one by one, so the map is emptied
            // when full. With 256 icons held, the next new app clears them and leaves one; the
            // others are fetched again as they are asked for.
            if (asked->icons.size() >= 256)
                asked->icons.clear();
            std::optional<taskbar::AppIcon> made;
            if (const auto image = mac::NSWorkspace::iconOfRunningApplication(pid))
                made = taskbar::AppIcon{image->iconName, image->name, image->seed};
            // Stored even when no icon was found, which spares asking again for the same process.
            icon = asked->icons.emplace(key, std::move(made)).first;
        }
        running.icon = icon->second;
        return running;
    };
    o.appDisplayName = [](const std::optional<std::string>& bundleID,
                          std::optional<std::int32_t> pid) {
        return desktop::appDisplayName(bundleID, pid);
    };
    o.makePanel = [&root]() -> std::unique_ptr<switcher::SwitcherPanelHandle> {
        return root.views.switcherPanel ? root.views.switcherPanel() : nullptr;
    };
    return o;
}

switcher::PreviewSource wirePreviews(AppRoot& root) {
    switcher::PreviewSource source;
    source.granted = [] { return mac::CGPreflightScreenCaptureAccess(); };
    source.popupOpen = [&root] { return root.taskbar.popupOpen(); };
    // Hands back nothing to cancel with, so the block must check for itself whether it is still
    // wanted when it runs.
    source.after = [&root](double seconds, std::function<void()> block) {
        root.scheduler.mainQueue().asyncAfter(seconds, std::move(block));
    };
    source.thumbnail = [&root](std::uint32_t id, switcher::ThumbnailCache::Done done) {
        if (!mac::CGPreflightScreenCaptureAccess()) {
            done(std::nullopt);
            return;
        }
        root.thumbnails.image(id, switcher::ThumbnailCache::previewPixels,
                              switcher::ThumbnailCache::maxAge, std::move(done));
    };
    source.focus = [&root](std::uint32_t id) { root.windowStore.focus(id); };
    source.close = [&root](std::uint32_t id) { root.windowStore.close(id); };
    source.tile = [&root](const TaskbarButton& button) {
        // Buttons that do not stand for a window get the id 0, while their name and icon are still
        // filled in.
        const auto* window = std::get_if<TaskbarButton::Window>(&button.kind);
        return switcher::PreviewTile{window ? window->id : 0, root.taskbar.appName(button),
                                     root.taskbar.buttonIcon(button)};
    };
    return source;
}

} // namespace dovrane::desktop
