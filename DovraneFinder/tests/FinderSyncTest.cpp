// The extension's principal object on its own: its menus, and what it
// posts for each choice.

#include "FinderSync.h"

#include "DovraneKit/KeysBridge.h"

#include <gtest/gtest.h>

using dovrane::finder::FinderSync;
namespace KeysBridge = dovrane::KeysBridge;

namespace {

// The callback hands the name over as a view, so it is copied into a string that outlives the
// call. The defaulted equality lets a whole list of posts be compared in order.
struct Posted {
    std::string name;
    std::string object;
    friend bool operator==(const Posted&, const Posted&) = default;
};

class FinderSyncTest : public testing::Test {
protected:
    // The order of these three members matters: sync is built last from the controller and a
    // callback that appends to posted, and it is destroyed first.
    mac::FIFinderSyncController controller;
    std::vector<Posted> posted;
    FinderSync sync{controller, [this](std::string_view name, const std::string& object) {
                        posted.push_back({std::string(name), object});
                    }};

    /// Chooses an item of the background's menu by its titles, as Finder
    /// sends the item's selector to the object.
    bool choose(const std::string& title) {
        // The menu is requested afresh for each choice, and at(0) throws if it has no item.
        const auto menu = sync.menu(mac::FIMenuKind::contextualMenuForContainer);
        for (const mac::NSMenuItem& item : menu->items.at(0).submenu->items)
            if (item.title == title)
                return sync.perform(item.selector, item);
        // A title the submenu lacks gives false, just like a selector that perform refuses.
        return false;
    }
};

TEST_F(FinderSyncTest, AsksFinderForEveryFolderBelowTheRoot) {
    // The whole set is compared, so an extra folder would fail as well as a missing root.
    EXPECT_EQ(controller.directoryURLs(), std::set<std::string>{"file:///"});
}

TEST_F(FinderSyncTest, OnlyAFoldersBackgroundGetsNewWithItsTwoItems) {
    const struct {
        mac::FIMenuKind kind;
        bool menu;
    } kinds[] = {{mac::FIMenuKind::contextualMenuForItems, false},
                 {mac::FIMenuKind::contextualMenuForContainer, true},
                 {mac::FIMenuKind::contextualMenuForSidebar, false},
                 {mac::FIMenuKind::toolbarItemMenu, false}};
    for (const auto& row : kinds) {
        const auto menu = sync.menu(row.kind);
        const int raw = static_cast<int>(row.kind);
        // A wrong answer ends the test here. Past this line a null menu is the expected one, and
        // the row is done.
        ASSERT_EQ(menu != nullptr, row.menu) << "kind " << raw;
        if (!menu)
            continue;
        EXPECT_EQ(menu->title, "");
        // ASSERT is needed because items[0] is read next.
        ASSERT_EQ(menu->items.size(), 1u);
        const mac::NSMenuItem& item = menu->items[0];
        EXPECT_EQ(item.title, "New");
        EXPECT_EQ(item.selector, "");
        EXPECT_EQ(item.keyEquivalent, "");
        ASSERT_TRUE(item.submenu);
        EXPECT_EQ(item.submenu->title, "New");
        std::vector<std::tuple<std::string, std::string, std::string>> items;
        for (const mac::NSMenuItem& i : item.submenu->items)
            items.emplace_back(i.title, i.selector, i.keyEquivalent);
        // Comparing vectors also fixes the order: the text document comes before the folder.
        EXPECT_EQ(items, (decltype(items){{"Text Document", "newTextFile:", ""},
                                          {"Folder", "newFolder:", ""}}));
    }
}

TEST_F(FinderSyncTest, PostsTheTargetedFoldersDecodedPathAsTheObject) {
    const struct {
        std::string url;
        // The third row loses its trailing slash and has %20 decoded to a space, while the root
        // keeps its only slash.
        std::string path;
    } folders[] = {
        {mac::fileURLOfPath("/Users/me/My Files"), "/Users/me/My Files"},
        {mac::fileURLOfPath("/Users/me/Über Ordner/日本"), "/Users/me/Über Ordner/日本"},
        {"file:///Users/me/My%20Files/", "/Users/me/My Files"},
        {"file:///", "/"},
    };
    for (const auto& folder : folders) {
        // Without this, the posts of earlier rows would still be in the list compared below.
        posted.clear();
        controller.setTargetedURL(folder.url);
        ASSERT_TRUE(choose("Text Document"));
        ASSERT_TRUE(choose("Folder"));
        EXPECT_EQ(posted, (std::vector<Posted>{{std::string(KeysBridge::newTextFile), folder.path},
                                               {std::string(KeysBridge::newFolder), folder.path}}))
            << folder.url;
    }
}

TEST_F(FinderSyncTest, PostsNothingWithoutATarget) {
    controller.setTargetedURL(std::nullopt);
    // True although nothing is posted: the result tells whether the selector was recognised, not
    // whether a post went out.
    EXPECT_TRUE(choose("Text Document"));
    EXPECT_TRUE(choose("Folder"));
    // A URL that isn't a file URL counts as no target.
    controller.setTargetedURL("https://example.com/folder");
    EXPECT_TRUE(choose("Folder"));
    EXPECT_TRUE(posted.empty());
}

TEST_F(FinderSyncTest, AnswersOnlyItsOwnSelectors) {
    // With a usable target set, only the unknown selector can explain the empty list.
    controller.setTargetedURL("file:///tmp");
    EXPECT_FALSE(sync.perform("copy:", mac::NSMenuItem{}));
    EXPECT_TRUE(posted.empty());
}

} // namespace
