// DovraneFinder, the Finder Sync extension: Finder starts it in a process
// of its own and asks it for menus; everything it does is in FinderSync.

#include "FinderSync.h"
#include "mac/DistributedNotificationCenter.h"

int main(int argc, char** argv) {
    return mac::NSExtensionMain(argc, argv, [] {
        return std::make_unique<dovrane::finder::FinderSync>(
            mac::FIFinderSyncController::defaultController(),
            [](std::string_view name, const std::string& folder) {
                mac::DistributedNotificationCenter::defaultCenter().post(name, folder);
            });
    });
}
