/*
 * Drives an ExtrasModule whose surroundings are lambdas: the handler it registers is kept so a
 * test can call it directly, and each effect appends its own text to one shared list. A test
 * starts the module first, which supplies the handler, then delivers a dictionary and compares the
 * list. Ending the subscription lowers the observer count, which shows whether repeated starts and
 * stops stay balanced.
 */
#include "start/ExtrasModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace extras_module_test {

using namespace dovrane;
using namespace dovrane::start;
using ::testing::ElementsAre;

struct ExtrasFixture : ::testing::Test {
    std::vector<std::string> calls;
    int observers = 0;
    std::function<void(const std::optional<PlistMap>&)> deliver;

    ExtrasModule::Outside outside() {
        ExtrasModule::Outside o;
        o.observe = [this](std::function<void(const std::optional<PlistMap>&)> handler) {
            ++observers;
            deliver = std::move(handler);
            // Runs when the subscription ends. Emptying the handler means a delivery after that
            // would throw instead of quietly reaching the module.
            return dovrane::Subscription([this] {
                --observers;
                deliver = nullptr;
            });
        };
        o.toggleRunBox = [this] { calls.push_back("toggle run box"); };
        o.closeRunBox = [this] { calls.push_back("close run box"); };
        o.powerMenu = [this] { calls.push_back("power menu"); };
        o.addDesktop = [this] { calls.push_back("add desktop"); };
        o.removeDesktop = [this] { calls.push_back("remove desktop"); };
        return o;
    }
    // Declared last, because outside() captures the fixture and the members its lambdas touch must
    // be built before the module and destroyed after it.
    ExtrasModule module{outside()};

    static std::optional<PlistMap> action(PlistValue value) {
        return PlistMap{{"action", std::move(value)}};
    }
};

// The match is exact: "RunBox" differs only in case and does nothing, and neither does the number
// 3 under the right key.
TEST_F(ExtrasFixture, CarriesOutTheFourActionsItIsSentAndNothingElse) {
    module.start();
    const struct {
        std::optional<PlistMap> userInfo;
        std::vector<std::string> calls;
    } cases[] = {
        {action("runBox"), {"toggle run box"}},
        {action("powerMenu"), {"power menu"}},
        {action("newDesktop"), {"add desktop"}},
        {action("closeDesktop"), {"remove desktop"}},
        {std::nullopt, {}},
        {PlistMap{}, {}},
        {action(3), {}},
        {action("RunBox"), {}},
        {action("openTheBox"), {}},
        {PlistMap{{"verb", PlistValue("runBox")}}, {}},
    };
    for (const auto& c : cases) {
        calls.clear();
        deliver(c.userInfo);
        EXPECT_EQ(calls, c.calls);
    }
    for (const char* ignored :
         {"lockScreen", "showDesktop", "menuBar", "clipboard", "pasteImage", "finderUp",
          "finderCut", "finderRefresh", "desktopLeft", "desktopRight"}) {
        calls.clear();
        deliver(action(ignored));
        EXPECT_TRUE(calls.empty()) << ignored;
    }
}

TEST_F(ExtrasFixture, ObservesOnceWhileStartedAndClosesTheBoxOnStop) {
    module.start();
    module.start();
    EXPECT_EQ(observers, 1);
    EXPECT_TRUE(module.running());
    module.stop();
    module.stop();
    EXPECT_EQ(observers, 0);
    EXPECT_FALSE(module.running());
    // Both stops close the box, even the second, which has no observer left to drop.
    EXPECT_THAT(calls, ElementsAre("close run box", "close run box"));
}

} // namespace extras_module_test
