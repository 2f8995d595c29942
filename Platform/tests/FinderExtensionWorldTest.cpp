// App extensions in the simulated Mac: pluginkit's elections, Finder asking
// an elected Finder Sync extension for its part of a context menu and
// handing it the choice, and Finder reading its settings as it starts.

#include "TemporaryHome.h"
#include "mac/UserDefaults.h"
#include "sim/World.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using dovrane::Json;

namespace {

const std::string extensionID = "uk.co.kestovan.dovrane.finder";

// The fixture plays both sides of the exchange: fromExtension() speaks as the extension's process
// and call() as anyone else, while notices collects what the world sends out in between.
class FinderExtensionWorldTest : public TemporaryHome {
protected:
    // The base SetUp() runs first because home is used right after it. The folder's name has a
    // space so that the tests see how it is written in a file URL: "/My Files" must come back as
    // "/My%20Files".
    void SetUp() override {
        TemporaryHome::SetUp();
        folder = home + "/My Files";
        fs::create_directories(folder);
        // Only notices whose name starts with "finderSync." are kept, so the tests can count
        // exchanges with the extension exactly, whatever else the world reports. A notice without
        // a name reads as "" and is dropped.
        world.addNoticeSink([this](const Json& n) {
            if (n.value("notice", "").starts_with("finderSync."))
                notices.push_back(n);
        });
        load("use");
    }

    // Loads a Finder with one window on folder and the extension with the given election. A test
    // may call it again in mid-course to go on with another election.
    void load(const std::string& election) {
        const Json windows = Json::array({Json{{"folder", folder}}});
        const Json finder{
            {"bundleID", "com.apple.finder"}, {"name", "Finder"}, {"windows", windows}};
        // The installed entry is a copy of the running app's entry, so bundle ID and name agree in
        // both lists. The path and the relaunches flag go on the copy alone, after finder is
        // complete.
        Json installed = finder;
        installed["path"] = "/System/Library/CoreServices/Finder.app";
        installed["relaunches"] = true;
        world.load(
            Json{{"installed", Json::array({installed})},
                 {"apps", Json::array({finder})},
                 {"frontmost", "Finder"},
                 {"extensions", Json::array({Json{{"id", extensionID}, {"election", election}}})}});
    }

    /// A call as the extension's process makes it.
    Json fromExtension(const std::string& verb, const Json& args) {
        // The world learns who is calling from this Caller. Its pid comes back in the "pid" of the
        // notices meant for the extension, which the tests compare with extensionPid.
        return world.call(verb, args, sim::Caller{extensionPid, "DovraneFinder"});
    }
    Json call(const std::string& verb, const Json& args = Json::object()) {
        return world.call(verb, args, {});
    }

    // The menu an extension would answer with: an untitled top level holding the one item "New",
    // whose submenu has two entries with actions. A choice is therefore a path of titles, such as
    // "New", "Folder".
    static Json newMenu() {
        const Json items =
            Json::array({Json{{"title", "Text Document"}, {"action", "newTextFile:"}},
                         Json{{"title", "Folder"}, {"action", "newFolder:"}}});
        const Json newItem{{"title", "New"},
                           {"action", ""},
                           {"submenu", Json{{"title", "New"}, {"items", items}}}};
        return Json{{"title", ""}, {"items", Json::array({newItem})}};
    }

    // The world is declared before session, which is built from it, so it is constructed first and
    // destroyed last.
    sim::World world;
    sim::InProcess session{world};
    std::string folder;
    std::vector<Json> notices;
    const sim::pid_t extensionPid = 4242;
};

TEST_F(FinderExtensionWorldTest, PluginkitKeepsTheElectionOfKnownExtensionsOnly) {
    // The fallback "?" is no election, so an answer without that key fails the comparison instead
    // of passing by accident.
    EXPECT_EQ(call("pluginkit.match", {{"id", extensionID}}).value("election", "?"), "use");
    // An unknown ID is answered with null when it is looked up, but with an error below when it is
    // elected.
    EXPECT_TRUE(call("pluginkit.match", {{"id", "com.example.none"}}).is_null());
    EXPECT_FALSE(
        call("pluginkit.elect", {{"id", extensionID}, {"election", "ignore"}}).contains("error"));
    EXPECT_EQ(call("pluginkit.match", {{"id", extensionID}}).value("election", "?"), "ignore");
    // "use" is a valid election, so this error can only come from the unknown ID. The next check
    // turns that round, with a known ID and a word that is no election.
    EXPECT_TRUE(call("pluginkit.elect", {{"id", "com.example.none"}, {"election", "use"}})
                    .contains("error"));
    EXPECT_TRUE(
        call("pluginkit.elect", {{"id", extensionID}, {"election", "maybe"}}).contains("error"));
}

TEST_F(FinderExtensionWorldTest, ARightClickAsksTheExtensionAndTheChoiceGoesBackToIt) {
    // Registering comes first and must succeed, as the rest of the test depends on it. The root
    // URL then puts the window's folder among the directories the extension watches.
    ASSERT_FALSE(fromExtension("finderSync.register", {{"id", extensionID}}).contains("error"));
    fromExtension("finderSync.directories", {{"id", extensionID}, {"urls", {"file:///"}}});

    // The serial identifies this one menu. It has to be the same in the notice that asks, in the
    // extension's answer and in the notice of the choice.
    const auto serial = call("finder.rightClick", {{"kind", 1}}).value("serial", 0ULL);
    ASSERT_EQ(notices.size(), 1u);
    // The whole object is compared, so a missing, changed or additional key fails the test.
    EXPECT_EQ(notices[0], (Json{{"notice", "finderSync.menu"},
                                {"pid", extensionPid},
                                {"serial", serial},
                                {"kind", 1},
                                {"target", "file://" + home + "/My%20Files"}}));
    // The menu is already open while one extension still owes its answer. The fallback 9 matches
    // neither count expected here, 1 before the answer and 0 after it.
    EXPECT_EQ(call("finder.contextMenu").value("waiting", 9), 1);

    fromExtension("finderSync.menu",
                  {{"id", extensionID}, {"serial", serial}, {"menu", newMenu()}});
    const Json menu = call("finder.contextMenu");
    EXPECT_EQ(menu.value("waiting", 9), 0);
    ASSERT_EQ(menu.at("items").size(), 1u);
    EXPECT_EQ(menu.at("items")[0].value("title", ""), "New");

    EXPECT_TRUE(call("finder.choose", {{"titles", {"New"}}}).contains("error"))
        << "a submenu is no choice";
    // The path begins well, but its last title is not in the submenu.
    EXPECT_TRUE(call("finder.choose", {{"titles", {"New", "Spreadsheet"}}}).contains("error"));
    EXPECT_FALSE(call("finder.choose", {{"titles", {"New", "Folder"}}}).contains("error"));
    // The count goes from one to two, which also shows that the two refused choices sent the
    // extension nothing.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], (Json{{"notice", "finderSync.choose"},
                                {"pid", extensionPid},
                                {"serial", serial},
                                {"titles", {"New", "Folder"}},
                                {"target", "file://" + home + "/My%20Files"}}));
    EXPECT_FALSE(call("finder.contextMenu").value("open", true)) << "choosing closes the menu";
}

TEST_F(FinderExtensionWorldTest, NoExtensionIsAskedWhenNotElectedOrOutsideItsFolders) {
    fromExtension("finderSync.register", {{"id", extensionID}});
    // The extension is elected and registered here, but the window's folder lies outside the only
    // directory it names, so it is not asked and nothing is left waiting.
    fromExtension("finderSync.directories", {{"id", extensionID}, {"urls", {"file:///Elsewhere"}}});
    call("finder.rightClick", {{"kind", 1}});
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(call("finder.contextMenu").value("waiting", 9), 0);

    // Second half: with the election "ignore" even registering is refused, and the right click
    // finds no one to ask.
    load("ignore");
    EXPECT_TRUE(fromExtension("finderSync.register", {{"id", extensionID}}).contains("error"));
    call("finder.rightClick", {{"kind", 1}});
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(call("finder.contextMenu").at("items"), Json::array());
}

TEST_F(FinderExtensionWorldTest, AnAnswerForAnEarlierMenuIsDropped) {
    fromExtension("finderSync.register", {{"id", extensionID}});
    fromExtension("finderSync.directories", {{"id", extensionID}, {"urls", {"file:///"}}});
    // The first serial is kept and the second click's is not, because the answer below is meant to
    // arrive under the older one.
    const auto first = call("finder.rightClick").value("serial", 0ULL);
    call("finder.rightClick");
    fromExtension("finderSync.menu", {{"id", extensionID}, {"serial", first}, {"menu", newMenu()}});
    // The menu now open is the second one, so an answer bearing the first serial must add no items
    // to it.
    EXPECT_EQ(call("finder.contextMenu").at("items"), Json::array());
}

TEST_F(FinderExtensionWorldTest, FinderReadsShowAllExtensionsWhenItStarts) {
    // Each fallback is the opposite of the value expected, so a missing key fails: true where
    // false is expected, and false at the end where true is.
    EXPECT_FALSE(call("finder.settings").value("showsAllExtensions", true));
    mac::preferences::setAppValue("AppleShowAllExtensions", dovrane::PlistValue(true),
                                  mac::globalDomain);
    EXPECT_FALSE(call("finder.settings").value("showsAllExtensions", true))
        << "not before Finder starts again";
    // The test does not launch Finder again itself. It relies on the "relaunches" entry from
    // load(), and the settings asked for next are those of the new start.
    EXPECT_EQ(call("killall", {{"name", "Finder"}}), 1);
    EXPECT_TRUE(call("finder.settings").value("showsAllExtensions", false));
}

} // namespace
