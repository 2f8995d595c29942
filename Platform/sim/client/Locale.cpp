/*
 * Gives programs the language, locale, time zone and clock of the simulated world and passes its
 * change notices on to observers. Locale and time zone are asked for anew on each call, with a
 * fixed identifier to fall back on, while the clock's offset is fetched once and then follows the
 * notices. Observers hang on the same notices, so a handler added here runs wherever the link
 * delivers them.
 */
#include "mac/Locale.h"

#include "mac/UserDefaults.h"
#include "sim/client/Link.h"

#include <atomic>
#include <mutex>

namespace mac {

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    preferences::appSynchronize(globalDomain);
    const auto value = preferences::copyAppValue("AppleLanguages", globalDomain);
    if (!value || !value->asArray())
        return languages;
    // Elements that are no strings are passed over, so the list can be shorter than the stored
    // array; the order is kept.
    for (const auto& language : *value->asArray())
        if (const auto* text = language.asString())
            languages.push_back(*text);
    return languages;
}

namespace {

// No answer, an answer that is no object and an absent or empty member all lead to the fallback.
std::string systemSetting(const char* verb, const char* key, const char* fallback) {
    const auto answer = sim::callOrNone(verb, sim::Json::object());
    std::string value = answer && answer->is_object() ? answer->value(key, "") : "";
    return value.empty() ? fallback : value;
}

} // namespace

double currentDate(const Clock& clock) {
    // The user's setting, read once and then kept up to date by the world's
    // notices, so reading the clock never waits for the world.
    static std::atomic<double> offset{0};
    static std::once_flag following;
    // The handler goes in before the first question. The other way round, a change made between
    // the two would go unheard.
    std::call_once(following, [] {
        sim::addNoticeHandler([](const sim::Json& notice) {
            if (notice.value("notice", "") == "system" && notice.value("name", "") == "clock")
                offset = notice.value("offset", 0.0);
        });
        if (const auto answer = sim::callOrNone("system.clock", sim::Json::object());
            answer && answer->is_object())
            offset = answer->value("offset", 0.0);
    });
    return clock.wallTime() + offset.load();
}

std::string currentLocaleIdentifier() {
    return systemSetting("system.locale", "locale", "en_US");
}

std::string currentTimeZoneIdentifier() {
    return systemSetting("system.timeZone", "timeZone", "UTC");
}

namespace NSNotificationCenter {

ObserverToken addObserver(std::string_view name, std::function<void()> handler) {
    return sim::addNoticeHandler(
        [wanted = std::string(name), handler = std::move(handler)](const sim::Json& notice) {
            if (notice.value("notice", "") != "system")
                return;
            const std::string change = notice.value("name", "");
            // A clock notice counts as announced unless it says otherwise. With "announced" false
            // it still moves the offset in currentDate, but observers of the clock notification
            // are not called.
            const char* posted = change == "locale"     ? NSCurrentLocaleDidChangeNotification
                                 : change == "timeZone" ? NSSystemTimeZoneDidChangeNotification
                                 : change == "clock" && notice.value("announced", true)
                                     ? NSSystemClockDidChangeNotification
                                     : "";
            if (wanted == posted)
                handler();
        });
}

void removeObserver(ObserverToken token) {
    sim::removeNoticeHandler(token);
}

} // namespace NSNotificationCenter

} // namespace mac
