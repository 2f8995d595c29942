#include "AppDelegate.h"

#include "ModuleController.h"
#include "Permission.h"
#include "prefs/PrefsStore.h"

#include <utility>

namespace dovrane::app {

void AppDelegate::applicationDidFinishLaunching() {
    if (outside_.handOverToLaunchd()) {
        outside_.exit(0);
        return;
    }
    outside_.startWatchdog();

    prefs::PrefsStore& store = outside_.prefsStore();
    menuBarItem_ = outside_.makeMenuBarItem();
    menuBarItem_->setVisible(store.prefs().menuBarIcon);

    // The handler outlives the delegate only to keep the modules in step.
    store.setOnChange([weak = weak_from_this(), modules = outside_.modules](const Prefs& prefs) {
        const auto self = weak.lock();
        // A quit under way starts nothing again.
        if (self && self->terminating_)
            return;
        modules().reconcile();
        if (self && self->menuBarItem_)
            self->menuBarItem_->setVisible(prefs.menuBarIcon);
    });

    outside_.startUpdater();

    // Put back what a module that will not run may have left changed, in
    // case the last run ended without its shutdown.
    const EnumSet<Module> willRun = modulesToRun(store.prefs(), outside_.permission().trusted());
    if (!willRun.contains(Module::windows))
        outside_.restoreWindowsSettings();
    if (!willRun.contains(Module::taskbar))
        outside_.restoreDock();

    outside_.scanCrashReports();
    outside_.permission().startPolling();

    if (!outside_.setupShown()) {
        outside_.setSetupShown();
        outside_.showSetup();
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    if (outside_.permission().trusted())
        outside_.showSettings();
    else
        outside_.showSetup();
    return false;
}

void AppDelegate::terminate() {
    if (std::exchange(terminating_, true))
        return;
    outside_.modules().stopAllForQuit(
        outside_.nextTurn, [whenPutBack = outside_.whenPutBack, end = outside_.endRunLoop] {
            whenPutBack([end] { end(); });
        });
}

void AppDelegate::applicationWillTerminate() {
    outside_.modules().stopAll();
    outside_.waitForDockQueue();
}

} // namespace dovrane::app
