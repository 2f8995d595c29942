// The system's bookkeeping of the programs that talk to the world: their
// activation policy, the activities they hold, the network that takes their
// requests without sending them, and the crash reports the system writes
// for them; and the user's clock, region and time zone, whose changes the
// programs hear as the system's notifications. Called with the world's lock
// held.

#include "mac/FileManager.h"
#include "sim/world/WorldVerbs_p.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace sim {

namespace {

/// Writes a crash report as the system names it, "<program>-<date>.ips", in
/// the home folder's DiagnosticReports, with its modification date.
Reply<Json> writeCrashReport(const Json& args) {
    const std::string program = args.value("program", "");
    const std::string text = args.value("text", "");
    if (program.empty() || program.find('/') != std::string::npos)
        return fail("a crash report needs the program's name");
    const double modified = args.value("modified", 0.0);
    std::string name = args.value("name", "");
    if (name.empty()) {
        const std::time_t seconds =
            modified > 0 ? static_cast<std::time_t>(modified) : std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &utc);
        name = program + "-" + stamp + ".ips";
    }
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return fail("a crash report's name is a file name");
    const std::string folder = mac::diagnosticReportsDirectory();
    if (!mac::createDirectory(folder))
        return fail("cannot make " + folder);
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (modified > 0) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(modified);
        times[0].tv_nsec = times[1].tv_nsec =
            static_cast<long>((modified - static_cast<double>(times[0].tv_sec)) * 1e9);
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    return Json{{"path", path}};
}

/// A region format whose language (and country, when it names one) ICU
/// knows, as System Settings offers them.
bool knownLocale(const std::string& id) {
    const icu::Locale locale(id.c_str());
    return !locale.isBogus() && *locale.getLanguage() != '\0' &&
           *locale.getISO3Language() != '\0' &&
           (*locale.getCountry() == '\0' || *locale.getISO3Country() != '\0');
}

/// A time zone of the tz database, by its name.
bool knownTimeZone(const std::string& id) {
    const std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    return zone && *zone != icu::TimeZone::getUnknown();
}

/// The user's region or time zone: read, or set to a known name.
auto regionSetting(bool locale) {
    return [locale](Verb& v) -> Reply<Json> {
        std::string& held = locale ? v.d->locale : v.d->timeZone;
        const char* key = locale ? "locale" : "timeZone";
        if (v.has(key)) {
            const std::string wanted = v.text(key);
            if (wanted.empty() || wanted.find_first_of(" \t\n") != std::string::npos ||
                !(locale ? knownLocale(wanted) : knownTimeZone(wanted)))
                return fail(std::string("no ") + (locale ? "locale" : "time zone") + " \"" +
                            wanted + "\"");
            if (wanted != held) {
                held = wanted;
                v.d->notice(Json{{"notice", "system"}, {"name", key}});
            }
        }
        return Json{{key, held}};
    };
}

} // namespace

void addSystemVerbs(VerbTable& verbs) {
    verbs.add("app.policy", [](Verb& v) -> Reply<Json> {
        AppState* a = v.d->appState(v.caller.pid);
        if (!a)
            return fail("the caller is no running app");
        if (v.has("policy")) {
            const auto policy = dovrane::fromRaw<ActivationPolicy>(v.text("policy"));
            if (!policy)
                return fail("no activation policy \"" + v.text("policy") + "\"");
            a->app.policy = *policy;
        }
        return Json{{"policy", dovrane::rawValue(a->app.policy)}};
    });
    verbs.add("activity.begin", [](Verb& v) {
        const std::uint64_t id = v.d->nextActivity++;
        v.d->activities.push_back(Json{{"id", id},
                                       {"pid", v.caller.pid},
                                       {"program", v.caller.program},
                                       {"options", v.get("options", std::uint64_t{0})},
                                       {"reason", v.text("reason")}});
        return Json{{"id", id}};
    });
    verbs.add("activity.end", [](Verb& v) {
        const auto id = v.get("id", std::uint64_t{0});
        std::erase_if(v.d->activities,
                      [&](const Json& a) { return a.value("id", std::uint64_t{0}) == id; });
    });
    verbs.add("activities", [](Verb& v) { return Json(v.d->activities); });
    verbs.add("net.request", [](Verb& v) {
        Json request = v.args;
        request["from"] = v.caller.program;
        v.d->requests.push_back(std::move(request));
    });
    verbs.add("net.requests", [](Verb& v) { return Json(v.d->requests); });
    verbs.add("crash.report", [](Verb& v) { return writeCrashReport(v.args); });
    verbs.add("system.locale", regionSetting(true));
    verbs.add("system.timeZone", regionSetting(false));
    verbs.add("system.clock", [](Verb& v) {
        // The user sets the clock ("offset" from the machine's, or "by"
        // seconds more), or the machine sleeps "by" that long ("silent": the
        // clock moves without the change being announced).
        World::Private& d = *v.d;
        if (v.has("offset") || v.has("by")) {
            d.clockOffset =
                v.has("offset") ? v.get("offset", 0.0) : d.clockOffset + v.get("by", 0.0);
            d.notice(Json{{"notice", "system"},
                          {"name", "clock"},
                          {"offset", d.clockOffset},
                          {"announced", !v.get("silent", false)}});
        }
        return Json{{"offset", d.clockOffset}};
    });
    verbs.add("user.identity", [](Verb& v) {
        // The tester names the user and gives them a picture.
        if (v.has("fullName"))
            v.d->userFullName = v.text("fullName");
        if (v.has("picture"))
            v.d->userPicture = v.text("picture");
        return Json{{"fullName", v.d->userFullName}, {"picture", v.d->userPicture}};
    });
    verbs.add("notificationCentre", [](Verb& v) {
        return Json{{"open", v.d->notificationCentreOpen}};
    });
}

} // namespace sim
