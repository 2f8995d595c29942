// The system's bookkeeping of the programs that talk to the world: their
// activation policy, the activities they hold, the network that takes their
// requests without sending them, and the crash reports the system writes
// for them; and the user's clock, region and time zone, whose changes the
// programs hear as the system's notifications. Called with the world's lock
// held.

#include "mac/FileManager.h"
#include "sim/World_p.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace sim {

namespace {

/// Writes a crash report as the system names it, "<program>-<date>.ips", in
/// the home folder's DiagnosticReports, with its modification date.
Json writeCrashReport(const Json& args) {
    const std::string program = args.value("program", "");
    const std::string text = args.value("text", "");
    if (program.empty() || program.find('/') != std::string::npos)
        return error("a crash report needs the program's name");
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
        return error("a crash report's name is a file name");
    const std::string folder = mac::diagnosticReportsDirectory();
    if (!mac::createDirectory(folder))
        return error("cannot make " + folder);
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

} // namespace

std::optional<Json> World::Private::systemVerb(const std::string& verb, const Json& args,
                                               const Caller& caller) {
    if (verb == "app.policy") {
        AppState* a = appState(caller.pid);
        if (!a)
            return error("the caller is no running app");
        if (args.contains("policy")) {
            const auto policy = dovrane::fromRaw<ActivationPolicy>(args.value("policy", ""));
            if (!policy)
                return error("no activation policy \"" + args.value("policy", "") + "\"");
            a->app.policy = *policy;
        }
        return Json{{"policy", dovrane::rawValue(a->app.policy)}};
    }
    if (verb == "activity.begin") {
        const std::uint64_t id = nextActivity++;
        activities.push_back(Json{{"id", id},
                                  {"pid", caller.pid},
                                  {"program", caller.program},
                                  {"options", args.value("options", std::uint64_t{0})},
                                  {"reason", args.value("reason", "")}});
        return Json{{"id", id}};
    }
    if (verb == "activity.end") {
        std::erase_if(activities, [&](const Json& a) {
            return a.value("id", std::uint64_t{0}) == args.value("id", std::uint64_t{0});
        });
        return Json::object();
    }
    if (verb == "activities")
        return Json(activities);
    if (verb == "net.request") {
        Json request = args;
        request["from"] = caller.program;
        requests.push_back(std::move(request));
        return Json::object();
    }
    if (verb == "net.requests")
        return Json(requests);
    if (verb == "crash.report")
        return writeCrashReport(args);
    if (verb == "system.locale" || verb == "system.timeZone") {
        const bool locale = verb == "system.locale";
        std::string& held = locale ? this->locale : timeZone;
        const char* key = locale ? "locale" : "timeZone";
        if (args.contains(key)) {
            const std::string wanted = args.value(key, "");
            if (wanted.empty() || wanted.find_first_of(" \t\n") != std::string::npos)
                return error(std::string("no ") + (locale ? "locale" : "time zone") + " \"" +
                             wanted + "\"");
            if (wanted != held) {
                held = wanted;
                notice(Json{{"notice", "system"}, {"name", key}});
            }
        }
        return Json{{key, held}};
    }
    if (verb == "system.clock") {
        // The user sets the clock ("offset" from the machine's, or "by"
        // seconds more), or the machine sleeps "by" that long ("silent": the
        // clock moves without the change being announced).
        if (args.contains("offset") || args.contains("by")) {
            clockOffset = args.contains("offset") ? args.value("offset", 0.0)
                                                  : clockOffset + args.value("by", 0.0);
            notice(Json{{"notice", "system"},
                        {"name", "clock"},
                        {"offset", clockOffset},
                        {"announced", !args.value("silent", false)}});
        }
        return Json{{"offset", clockOffset}};
    }
    if (verb == "notificationCentre")
        return Json{{"open", notificationCentreOpen}};
    return std::nullopt;
}

} // namespace sim
