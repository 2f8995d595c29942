// The settings store over recorded defaults: its three ways of loading, what
// a save does and in which order, and the document shared with the keyboard
// helper through the real property-list file.

#include "prefs/PrefsStore.h"

#include "DovraneKit/KeysBridge.h"
#include "mac/UserDefaults.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>

using namespace dovrane;
using namespace dovrane::prefs;

namespace {

const std::string couldNotRead =
    "Dovrane: couldn't read prefs; kept the old data under prefs.bak and started from defaults";

PlistValue bytes(std::string_view text) {
    return PlistValue(PlistValue::Data(text.begin(), text.end()));
}

std::string text(const PlistValue& value) {
    return value.asData() ? std::string(value.asData()->begin(), value.asData()->end())
                          : std::string("<not data>");
}

std::string documentText(const Prefs& p) {
    return *writeJson(Codec<Prefs>::encode(p));
}

class PrefsStoreTest : public ::testing::Test {
public:
    PrefsStore::Outside outside() {
        PrefsStore::Outside o;
        o.read = [this](std::string_view key) -> std::optional<PlistValue> {
            const auto it = defaults.find(std::string(key));
            return it == defaults.end() ? std::nullopt : std::optional(it->second);
        };
        o.write = [this](std::string_view key, PlistValue value) {
            events.push_back("write " + std::string(key));
            defaults[std::string(key)] = std::move(value);
        };
        o.whenWritten = [this](std::function<void()> then) {
            events.push_back("written");
            then();
        };
        o.postPrefsChanged = [this] { events.push_back("post"); };
        o.setPalette = [this](BarTheme theme) {
            events.push_back("palette " + std::string(rawValue(theme)));
        };
        o.log = [this](std::string_view line) { events.push_back(std::string(line)); };
        return o;
    }

    std::map<std::string, PlistValue> defaults;
    std::vector<std::string> events;
};

TEST_F(PrefsStoreTest, AFreshInstallWritesTheFreshRecordAtOnceWithoutTellingAnyone) {
    PrefsStore store(outside());
    EXPECT_EQ(store.prefs(), Prefs::fresh());
    EXPECT_EQ(events, (std::vector<std::string>{"palette windows10", "write prefs"}));
    EXPECT_EQ(text(defaults.at("prefs")), documentText(Prefs::fresh()));
}

TEST_F(PrefsStoreTest, SetupShownWithoutADocumentIsThePlainDefaultsAndWritesNothing) {
    defaults["setupShown"] = PlistValue(true);
    PrefsStore store(outside());
    EXPECT_EQ(store.prefs(), Prefs());
    EXPECT_EQ(events, (std::vector<std::string>{"palette windows10"}));
}

TEST_F(PrefsStoreTest, AStoredDocumentIsRead) {
    Prefs p;
    p.paused = true;
    p.taskbar.theme = BarTheme::xp;
    defaults["prefs"] = bytes(documentText(p));
    PrefsStore store(outside());
    EXPECT_EQ(store.prefs(), p);
    EXPECT_EQ(events, (std::vector<std::string>{"palette xp"}));
}

// A document that cannot be read, and any value that is not data at all
// (`defaults write … prefs '{…}'` stores a string), is kept under
// "prefs.bak" as it was, once, and stays under "prefs" until the first save.
TEST_F(PrefsStoreTest, AnUnreadableDocumentIsKeptAsTheBackup) {
    const std::vector<std::pair<std::string, PlistValue>> cases{
        {"malformed JSON", bytes("{\"paused\": tr")},
        {"a string", PlistValue(R"({"paused":true})")},
        {"a number", PlistValue(2)},
    };
    for (const auto& [name, stored] : cases) {
        defaults = {{"prefs", stored}, {"prefs.bak", bytes("older backup")}};
        events.clear();
        PrefsStore store(outside());
        EXPECT_EQ(store.prefs(), Prefs()) << name;
        EXPECT_EQ(events,
                  (std::vector<std::string>{couldNotRead, "write prefs.bak", "palette windows10"}))
            << name;
        EXPECT_EQ(defaults.at("prefs.bak"), stored) << name;
        EXPECT_EQ(defaults.at("prefs"), stored) << name;

        store.modify([](Prefs& p) { p.menuBarIcon = false; });
        Prefs saved;
        saved.menuBarIcon = false;
        EXPECT_EQ(text(defaults.at("prefs")), documentText(saved)) << name;
        EXPECT_EQ(defaults.at("prefs.bak"), stored) << name;
    }
}

// Some fields of a readable document could not be read and hold their
// defaults: what the user had is kept before the first save writes over it.
TEST_F(PrefsStoreTest, ADocumentReadInPartIsKeptBeforeTheFirstSave) {
    const std::string stored = R"({"paused":true,"menuBarIcon":"sometimes"})";
    defaults["prefs"] = bytes(stored);
    PrefsStore store(outside());
    EXPECT_TRUE(store.prefs().paused);
    EXPECT_FALSE(defaults.contains("prefs.bak"));

    // Said once, naming what keeps its default.
    EXPECT_EQ(std::ranges::count(events, "Dovrane: some prefs couldn't be read and keep their "
                                         "defaults: menuBarIcon"),
              1);

    store.modify([](Prefs& p) { p.paused = false; });
    store.modify([](Prefs& p) { p.paused = true; });
    EXPECT_EQ(text(defaults.at("prefs.bak")), stored);
    EXPECT_EQ(std::ranges::count(events, "write prefs.bak"), 1);
}

TEST_F(PrefsStoreTest, AWriteOfTheSameValueDoesNothing) {
    defaults["setupShown"] = PlistValue(true);
    PrefsStore store(outside());
    int changes = 0;
    store.setOnChange([&](const Prefs&) { ++changes; });
    events.clear();
    store.set(store.prefs());
    store.modify([](Prefs& p) { p.menuBarIcon = true; });
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(PrefsStoreTest, TwoChangesGiveTwoDocumentsAndTwoNoticesInOrder) {
    defaults["setupShown"] = PlistValue(true);
    PrefsStore store(outside());
    std::vector<std::string> documents;
    // Observers hear each new value before it is stored.
    std::vector<std::pair<Prefs, Prefs>> heard; // (new value, stored value)
    const auto observer = store.sink([&](const Prefs& p) { heard.emplace_back(p, store.prefs()); });
    store.setOnChange([&](const Prefs& p) {
        events.push_back("onChange");
        documents.push_back(text(defaults.at("prefs")));
        EXPECT_EQ(p, store.prefs());
    });
    events.clear();

    store.modify([](Prefs& p) { p.taskbar.theme = BarTheme::classic; });
    store.modify([](Prefs& p) { p.paused = true; });

    EXPECT_EQ(events, (std::vector<std::string>{"palette classic", "write prefs", "written", "post",
                                                "onChange", "palette classic", "write prefs",
                                                "written", "post", "onChange"}));
    Prefs first;
    first.taskbar.theme = BarTheme::classic;
    Prefs second = first;
    second.paused = true;
    EXPECT_EQ(documents, (std::vector<std::string>{documentText(first), documentText(second)}));
    EXPECT_EQ(heard, (std::vector<std::pair<Prefs, Prefs>>{
                         {Prefs(), Prefs()}, {first, Prefs()}, {second, first}}));
}

TEST_F(PrefsStoreTest, TheHandlerIsASingleSlot) {
    defaults["setupShown"] = PlistValue(true);
    PrefsStore store(outside());
    auto first = std::make_shared<int>(0);
    std::vector<std::string> calls;
    store.setOnChange([&calls, first](const Prefs&) { calls.push_back("first"); });
    store.setOnChange([&calls](const Prefs&) { calls.push_back("second"); });
    EXPECT_EQ(first.use_count(), 1); // the first handler was released
    store.modify([](Prefs& p) { p.paused = true; });
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
}

// The keyboard helper reads the same key of the same domain: what the store
// saves is a property-list file that another reader sees after
// synchronising.
TEST(PrefsStoreFiles, TheDocumentIsSavedInTheAppsPropertyListFile) {
    const auto home =
        std::filesystem::temp_directory_path() / ("dovrane-prefs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);

    PrefsStore::Outside o = PrefsStore::Outside::system();
    int posts = 0;
    o.postPrefsChanged = [&] { ++posts; };
    {
        PrefsStore store(o);
        store.modify([](Prefs& p) {
            p.enabled = {Module::keyboard};
            p.keyboard.layout = KeyboardLayout::pcStyle;
        });
        // Where a main loop turns, the file is written off it and the
        // notice follows on a later turn.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (posts == 0 && QCoreApplication::instance() &&
               std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mac::preferences::appSynchronize(KeysBridge::appID);
        const auto stored = mac::preferences::copyAppValue("prefs", KeysBridge::appID);
        ASSERT_TRUE(stored && stored->asData());
        EXPECT_EQ(Prefs::load(text(*stored)).prefs, store.prefs());
        EXPECT_EQ(posts, 1);
    }
    EXPECT_TRUE(std::filesystem::exists(home / "Library/Preferences/uk.co.kestovan.dovrane.plist"));
    // A second start reads what the first saved.
    EXPECT_EQ(PrefsStore(o).prefs().keyboard.layout, KeyboardLayout::pcStyle);

    ::setenv("HOME", previousHome.c_str(), 1);
    std::filesystem::remove_all(home);
}

} // namespace
