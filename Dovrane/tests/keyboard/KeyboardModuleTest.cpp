// The keyboard module on the manual clock: how it registers, kickstarts,
// pings and stops the helper, what it publishes, and what it does with the
// helper's requests.

#include "keyboard/KeyboardModule.h"

#include "DovraneKit/ModifierSwap.h"
#include "mac/ManualLoop.h"

#include <gtest/gtest.h>
#include <map>

namespace dovrane::keyboard {
namespace {

using Status = KeyboardModule::AgentStatus;
using Lines = std::vector<std::string>;

// The fixture replaces everything the module reaches outside itself with lambdas that append to
// one log, so a test can compare both what was done and in which order. Time moves only when a
// test advances the loop, and the helper's messages arrive only through hear.
struct KeyboardModuleTest : ::testing::Test {
    mac::ManualLoop loop;
    Status status = Status::enabled;
    bool setupVisible = false;
    std::optional<std::string> build = "42";
    std::map<std::string, std::string> defaults;
    /// Everything the module did outside, in order.
    Lines log;
    // The log gets only the word hidutil for a run; its arguments are kept here.
    std::vector<std::vector<std::string>> hidutilRuns;
    std::map<std::string, std::function<void(const std::optional<std::string>&, const PlistMap&)>>
        observers;
    // Counts every observer ever added, while the map above holds just those whose subscription is
    // still alive.
    std::size_t observersAdded = 0;
    std::optional<std::string> unregisterError;
    /// A stopped helper takes its time to go: the put-back waits here
    /// until `helperGone`.
    bool helperLingers = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> lingering;
    // Declared last so that it is destroyed first: its callbacks and subscriptions use the members
    // above, which must outlive it.
    std::unique_ptr<KeyboardModule> module;

    KeyboardModuleTest() {
        KeyboardModule::Outside o;
        o.agentStatus = [this] { return status; };
        o.ensureRegistered = [this] { log.push_back("register"); };
        o.unregister = [this] {
            log.push_back("unregister");
            return unregisterError;
        };
        o.openLoginItems = [this] { log.push_back("login items"); };
        o.setupVisible = [this] { return setupVisible; };
        o.bundleBuild = [this] { return build; };
        o.readString = [this](std::string_view key) -> std::optional<std::string> {
            const auto it = defaults.find(std::string(key));
            return it == defaults.end() ? std::nullopt : std::optional(it->second);
        };
        // An empty value removes the key, so a later read finds nothing rather than an empty
        // string.
        o.writeString = [this](std::string_view key, std::optional<std::string> value) {
            if (value)
                defaults[std::string(key)] = *value;
            else
                defaults.erase(std::string(key));
        };
        // The arguments are joined into one line, which lets a test tell a plain kickstart from
        // one with -k.
        o.launchctl = [this](const std::vector<std::string>& args) -> std::optional<std::string> {
            std::string line = "launchctl";
            for (const std::string& a : args)
                line += " " + a;
            log.push_back(line);
            return std::nullopt;
        };
        o.hidutil = [this](const std::vector<std::string>& args) -> std::optional<std::string> {
            log.push_back("hidutil");
            hidutilRuns.push_back(args);
            return std::nullopt;
        };
        o.restoreHotKeys = [this] { log.push_back("hot keys on"); };
        // Normally the work and its completion run at once, inside the call, so a stop has
        // finished when it returns. With helperLingers set, both are queued until a test calls
        // helperGone.
        o.offMain = [this](std::function<void()> work, std::function<void()> done) {
            if (helperLingers)
                lingering.emplace_back(std::move(work), std::move(done));
            else {
                work();
                done();
            }
        };
        o.uid = [] { return 501u; };
        o.post = [this](const KeysBridge::Message& m) {
            log.push_back("post " + KeysBridge::encode(m).name);
        };
        o.observe = [this](std::string_view name, auto handler) {
            ++observersAdded;
            observers[std::string(name)] = std::move(handler);
            // Ending the subscription erases the handler by name. The name is copied into the
            // lambda because the string view need not outlive this call.
            return dovrane::Subscription([this, n = std::string(name)] { observers.erase(n); });
        };
        o.startMenu = [this] { log.push_back("start menu"); };
        o.focusButton = [this](std::optional<long long> index) {
            log.push_back("focus button " + (index ? std::to_string(*index) : "none"));
        };
        o.showDesktop = [this] { log.push_back("show desktop"); };
        o.log = [this](std::string_view line) { log.push_back(std::string(line)); };
        module = std::make_unique<KeyboardModule>(loop, std::move(o));
    }

    void helperGone() {
        // The list is emptied before the loop, so a completion that leads to another stop adds to
        // a fresh list and not to the one being walked.
        for (auto& [work, done] : std::exchange(lingering, {})) {
            work();
            done();
        }
    }

    // A message nobody observes is dropped, so a test can also send one to a stopped module.
    void hear(std::string_view name, const PlistMap& info = {}) {
        const auto it = observers.find(std::string(name));
        if (it != observers.end())
            it->second(std::nullopt, info);
    }
    void alive(bool trusted) { hear(KeysBridge::Alive::name, {{"trusted", PlistValue(trusted)}}); }

    /// What happened during the next `seconds`.
    Lines after(double seconds) {
        // Clearing first means the result holds only this interval; lines logged earlier and not
        // yet checked are lost.
        log.clear();
        loop.advance(seconds);
        return log;
    }
    // Compares whole lines, so counting the plain kickstart does not include the one with -k.
    static std::size_t count(const Lines& lines, const std::string& line) {
        return std::size_t(std::count(lines.begin(), lines.end(), line));
    }
};

const std::string pingNotice = "post uk.co.kestovan.dovrane.keys.ping";
const std::string kickstartLine = "launchctl kickstart gui/501/uk.co.kestovan.dovrane.keys";
const std::string killingKickstart = "launchctl kickstart -k gui/501/uk.co.kestovan.dovrane.keys";

TEST_F(KeyboardModuleTest, StartRegistersPingsOnceAtOnceAndKickstartsKillingAnotherBuild) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        std::optional<std::string> bundle;
        std::string kickstart;
    };
    // The helper is killed whenever the stored build and the bundle's differ, and one missing side
    // counts as a difference. Two missing builds are equal, so that case gets the plain kickstart.
    const Case cases[] = {
        {"first start", std::nullopt, "42", killingKickstart},
        {"same build", "42", "42", kickstartLine},
        {"updated", "41", "42", killingKickstart},
        {"no build either side", std::nullopt, std::nullopt, kickstartLine},
        {"a build gone from the bundle", "42", std::nullopt, killingKickstart},
    };
    for (const Case& c : cases) {
        defaults.clear();
        if (c.stored)
            defaults["helperBuild"] = *c.stored;
        build = c.bundle;
        log.clear();
        module->start();
        // Comparing the whole log also fixes the order: register, then ping, then kickstart.
        EXPECT_EQ(log, (Lines{"register", pingNotice, c.kickstart})) << c.what;
        // After a start the stored build matches the bundle's. In the last case that means the old
        // "42" has been erased.
        EXPECT_EQ(defaults.count("helperBuild") ? std::optional(defaults["helperBuild"])
                                                : std::nullopt,
                  c.bundle)
            << c.what;
        EXPECT_TRUE(module->running.get());
        module->stop();
    }

    // Twice in a row: observers once, one kickstart.
    log.clear();
    // The last case left no build on either side, so the kickstart expected here is the plain one.
    module->start();
    module->start();
    // Each start that takes effect adds four observers: five cases and this one make 24, and the
    // repeated start adds none.
    EXPECT_EQ(observersAdded, 4 * (std::size(cases) + 1));
    EXPECT_EQ(count(log, kickstartLine), 1u);
}

TEST_F(KeyboardModuleTest,
       PingsEveryThreeSecondsKickstartingEveryTenthOrEveryTickWithTheSetupShown) {
    module->start();
    // The start itself is tick 1, and tick n comes 3(n - 1) seconds later. By 26.9 s the last is
    // tick 9, at 24 s; tick 10 is due at 27 s and tick 20 at 57 s.
    Lines first27 = after(26.9);
    EXPECT_EQ(count(first27, pingNotice), 8u); // ticks 2 to 9
    EXPECT_EQ(count(first27, kickstartLine), 0u);
    EXPECT_EQ(after(0.1), (Lines{pingNotice, kickstartLine})); // tick 10
    EXPECT_EQ(count(after(30), kickstartLine), 1u);            // tick 20

    setupVisible = true;
    // These are ticks 21 to 23. None is a tenth tick, so the kickstarts come from the setup being
    // shown.
    const Lines shown = after(9);
    EXPECT_EQ(count(shown, pingNotice), 3u);
    EXPECT_EQ(count(shown, kickstartLine), 3u);
}

TEST_F(KeyboardModuleTest, ApprovalPendingOpensLoginItemsOnceAndHoldsTheKickstarts) {
    status = Status::requiresApproval;
    module->start();
    EXPECT_TRUE(module->needsApproval.get());
    EXPECT_EQ(count(log, "login items"), 1u);
    setupVisible = true;
    // Covers ticks 2 to 11. Neither tick 10 nor the visible setup brings a kickstart while
    // approval is pending, but the pings go on.
    Lines waiting = after(30);
    EXPECT_EQ(count(waiting, pingNotice), 10u);
    EXPECT_EQ(count(waiting, kickstartLine), 0u);
    EXPECT_EQ(count(waiting, "login items"), 0u);

    // The user approves: the next tick notices and kickstarts again.
    status = Status::enabled;
    // This is tick 12, not a tenth, but the setup is still shown, so it kickstarts at once.
    EXPECT_EQ(after(3), (Lines{pingNotice, kickstartLine}));
    EXPECT_FALSE(module->needsApproval.get());

    // Login Items opens again only after a stop.
    module->stop();
    status = Status::requiresApproval;
    log.clear();
    module->start();
    EXPECT_EQ(count(log, "login items"), 1u);
}

TEST_F(KeyboardModuleTest, ATrustedHelperIsPingedSlowlyAndTakenAsGoneAfterTwoUnansweredPings) {
    module->start();
    after(3);
    alive(true);
    EXPECT_TRUE(module->helperTrusted.get());
    EXPECT_TRUE(module->checkingLiveness());
    // No fast pingNotice, no periodic kickstart: one pingNotice every 30 s.
    EXPECT_EQ(after(29.9), Lines{});
    EXPECT_EQ(after(0.1), Lines{pingNotice});
    // Answered: the count starts again.
    alive(true);
    // Two pings are now unanswered, but the second has only just been sent. The module judges at
    // the next tick, so the helper still counts as trusted.
    EXPECT_EQ(after(30), Lines{pingNotice});
    EXPECT_EQ(after(30), Lines{pingNotice});
    EXPECT_TRUE(module->helperTrusted.get());
    // The third tick finds two pings unanswered: untrusted, and the 3 s
    // cycle starts over with its first pingNotice at once.
    EXPECT_EQ(after(30), (Lines{"Dovrane: the keys helper stopped answering", pingNotice}));
    EXPECT_FALSE(module->helperTrusted.get());
    EXPECT_FALSE(module->checkingLiveness());
    const Lines restarting = after(27);
    // The ping sent at once was tick 1 of the new cycle, so 27 s cover ticks 2 to 10: nine pings,
    // with the kickstart on the last.
    EXPECT_EQ(count(restarting, pingNotice), 9u);
    EXPECT_EQ(count(restarting, kickstartLine), 1u); // the 10th tick starts it again

    // A helper that says it lost trust goes back to the fast pingNotice too.
    alive(true);
    // A message without the trusted key is taken as not trusted.
    hear(KeysBridge::Alive::name, {});
    EXPECT_FALSE(module->helperTrusted.get());
    EXPECT_EQ(after(3), Lines{pingNotice});
}

TEST_F(KeyboardModuleTest, StopPutsEverythingBackOnce) {
    module->start();
    alive(true);
    // A failed unregister is only logged; the hot keys and the mapping must still be put back
    // after it.
    unregisterError = "Operation not permitted";
    log.clear();
    module->stop();
    // The notice goes out before the agent is unregistered, and the put-back comes last.
    EXPECT_EQ(log, (Lines{"post uk.co.kestovan.dovrane.prefsChanged", "unregister",
                          "Dovrane: keys agent unregister failed: Operation not permitted",
                          "hot keys on", "hidutil"}));
    ASSERT_EQ(hidutilRuns.size(), 1u);
    EXPECT_EQ(hidutilRuns[0], hidutilArguments({}));
    EXPECT_FALSE(module->running.get());
    EXPECT_FALSE(module->helperTrusted.get());
    EXPECT_FALSE(module->needsApproval.get());
    EXPECT_TRUE(observers.empty());
    EXPECT_FALSE(module->pinging());
    EXPECT_FALSE(loop.step()) << "no timer is left";

    log.clear();
    // A second stop finds nothing running and must not unregister or put back again.
    module->stop();
    EXPECT_EQ(log, Lines{});
}

// The main thread does not wait for the stopped helper to go: the hot
// keys and the mapping come back once it has, a start meanwhile begins
// only then (its helper would otherwise lose them), and the waiters hear
// of it in order.
TEST_F(KeyboardModuleTest, AStopPutsBackOnceTheHelperIsGoneAndAStartMeanwhileWaits) {
    module->start();
    alive(true);
    // From here on each put-back is held in the list until helperGone.
    helperLingers = true;
    Lines heard;
    log.clear();
    module->stop();
    module->whenPutBack([&] { heard.push_back("first"); });
    // Only the notice is sent at once; the unregistering belongs to the work still held.
    EXPECT_EQ(log, Lines{"post uk.co.kestovan.dovrane.prefsChanged"});
    EXPECT_TRUE(heard.empty());

    // Started and stopped again before the helper went: nothing to undo.
    module->start();
    module->stop();
    module->start();
    // running already tells what was asked for, while pinging stays false until the waiting start
    // really begins.
    EXPECT_TRUE(module->running.get());
    module->whenPutBack([&] { heard.push_back("second"); });
    EXPECT_EQ(log, Lines{"post uk.co.kestovan.dovrane.prefsChanged"});
    EXPECT_FALSE(module->pinging());

    log.clear();
    helperGone();
    // The put-back finishes before the new helper is registered. The kickstart is the plain one
    // because the first start already stored build 42.
    EXPECT_EQ(log, (Lines{"unregister", "hot keys on", "hidutil", "register", pingNotice,
                          kickstartLine}));
    // A waiter added while a start was pending is still served by the same put-back, after the
    // earlier one.
    EXPECT_EQ(heard, (Lines{"first", "second"}));
    EXPECT_TRUE(module->pinging());

    // Stopped for good before the helper went: the start never begins.
    module->stop();
    module->start();
    module->stop();
    log.clear();
    helperGone();
    // The last call before the helper went was a stop, so nothing is registered or kickstarted
    // after the put-back.
    EXPECT_EQ(log, (Lines{"unregister", "hot keys on", "hidutil"}));
    EXPECT_FALSE(module->pinging());
    EXPECT_TRUE(lingering.empty());
}

TEST_F(KeyboardModuleTest, ALeftoverHelperIsStoppedOnlyWhenItsAgentIsRegistered) {
    // An agent awaiting approval is still registered, so it is stopped like an enabled one.
    const std::pair<Status, bool> cases[] = {{Status::notRegistered, false},
                                             {Status::enabled, true},
                                             {Status::requiresApproval, true},
                                             {Status::notFound, false}};
    for (const auto& [s, stops] : cases) {
        status = s;
        log.clear();
        module->stopLeftover();
        EXPECT_EQ(count(log, "Dovrane: stopping a keys helper left from an earlier run"),
                  stops ? 1u : 0u)
            << int(s);
        // The hidutil run stands for the put-back: it must follow a stopped leftover and must not
        // happen when there was none.
        EXPECT_EQ(count(log, "hidutil"), stops ? 1u : 0u) << int(s);
        EXPECT_FALSE(module->running.get());
    }
    // Not while the module runs.
    status = Status::enabled;
    module->start();
    log.clear();
    // Here the agent is enabled, as in a case above that stops it; only the running module makes
    // the difference, since that helper is its own.
    module->stopLeftover();
    EXPECT_EQ(log, Lines{});
}

TEST_F(KeyboardModuleTest, TheHelpersRequestsGoToTheTaskbar) {
    module->start();
    log.clear();
    hear(KeysBridge::StartMenu::name);
    hear(KeysBridge::FocusButton::name, {{"index", PlistValue(std::int64_t(2))}});
    // An index given as a string, or left out as in the next call, drops the request. Neither
    // reaches the taskbar as "focus button none".
    hear(KeysBridge::FocusButton::name, {{"index", PlistValue(std::string("2"))}});
    hear(KeysBridge::FocusButton::name, {});
    hear(KeysBridge::ShowDesktop::name);
    EXPECT_EQ(log, (Lines{"start menu", "focus button 2", "show desktop"}));
    module->stop();
    log.clear();
    // Stopping ended the subscriptions, so a late request finds no handler and does nothing.
    hear(KeysBridge::StartMenu::name);
    EXPECT_EQ(log, Lines{});
}

} // namespace
} // namespace dovrane::keyboard
