/*
 * Offers a "New" submenu on a folder's background and turns the chosen item into a posted
 * notification. Each item carries a selector name, which perform() maps to newTextFile() or
 * newFolder(); both end in postForTargetedFolder(), which asks the controller for the folder at
 * that moment and posts its path as the notification's object.
 */
#include "FinderSync.h"

#include "DovraneKit/KeysBridge.h"

namespace dovrane::finder {

FinderSync::FinderSync(mac::FIFinderSyncController& controller, Post post)
    : controller_(controller)
    , post_(std::move(post)) {
    controller_.setDirectoryURLs({mac::fileURLOfPath("/")});
}

std::shared_ptr<mac::NSMenu> FinderSync::menu(mac::FIMenuKind kind) {
    // Only a folder's empty background: files, the sidebar and the toolbar
    // keep Finder's own menus.
    if (kind != mac::FIMenuKind::contextualMenuForContainer)
        return nullptr;
    auto submenu = std::make_shared<mac::NSMenu>("New");
    submenu->addItem("Text Document", "newTextFile:", "");
    submenu->addItem("Folder", "newFolder:", "");
    mac::NSMenuItem item;
    item.title = "New";
    item.submenu = std::move(submenu);
    auto menu = std::make_shared<mac::NSMenu>("");
    menu->addItem(std::move(item));
    return menu;
}

// The names must match those menu() gives its items. True means only that the selector was known:
// with no targeted folder, nothing is posted and the result is still true.
bool FinderSync::perform(std::string_view selector, const mac::NSMenuItem&) {
    if (selector == "newTextFile:")
        newTextFile();
    else if (selector == "newFolder:")
        newFolder();
    else
        return false;
    return true;
}

void FinderSync::newTextFile() {
    postForTargetedFolder(KeysBridge::newTextFile);
}

void FinderSync::newFolder() {
    postForTargetedFolder(KeysBridge::newFolder);
}

void FinderSync::postForTargetedFolder(std::string_view name) {
    const auto url = controller_.targetedURL();
    if (!url)
        return;
    // The helper takes a plain path: decoded, never a URL.
    const auto path = mac::filePathOfURL(*url);
    if (!path)
        return;
    post_(name, *path);
}

} // namespace dovrane::finder
