/*
 * Picks the events to post at a launch and builds each one as a JSON request. Two stored defaults
 * carry the state from one launch to the next: the day of the last arrival event, and the
 * modification time up to which crash reports count as dealt with. The scan filters the report
 * folder by name and by that time, then moves the time forward after each report, sent or not.
 * Posting gives no result back, so a lost event is not retried.
 */
#include "CrashScanner.h"

#include "DovraneKit/CrashSummary.h"

#include <algorithm>
#include <ctime>

namespace dovrane::app {

namespace {

constexpr std::string_view lastArrival = "lastArrival";
constexpr std::string_view lastCrashReported = "lastCrashReported";
constexpr std::string_view helperPrefix = "DovraneKeys-";
constexpr std::size_t newestKept = 5;

// Takes a real or an integer; any other type gives none, which the scan turns into time 0.
std::optional<double> secondsOf(const std::optional<PlistValue>& value) {
    if (!value)
        return std::nullopt;
    if (const double* real = value->asReal())
        return *real;
    if (const std::int64_t* integer = value->asInteger())
        return static_cast<double>(*integer);
    return std::nullopt;
}

// The dash after the process name matters: for a process named "Dovrane", "DovraneKeys-1.ips"
// fails the first prefix and matches only as the helper's. The extension is what follows the last
// dot, so "Dovrane-1.ips.txt" is rejected.
bool isReportOf(std::string_view name, std::string_view processName) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.substr(dot + 1) != "ips")
        return false;
    return name.starts_with(std::string(processName) + "-") || name.starts_with(helperPrefix);
}

} // namespace

// The day is counted in UTC, so a change of time zone does not start a new one.
std::string CrashScanner::today() const {
    const auto seconds = static_cast<std::time_t>(outside_.now());
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    return day;
}

void CrashScanner::scanCrashReports() {
    if (!outside_.reportsAllowed()) {
        outside_.writeDefault(lastCrashReported, PlistValue(outside_.now()));
        return;
    }
    const std::string day = today();
    const auto arrival = outside_.readDefault(lastArrival);
    // A missing value, one that is not a string and a different day all count as no arrival today.
    // The day is stored before the event is posted.
    if (!arrival || !arrival->asString() || *arrival->asString() != day) {
        outside_.writeDefault(lastArrival, PlistValue(day));
        sendUsageEvent("arrival", "/");
    }

    const auto reportedUntil = outside_.readDefault(lastCrashReported);
    if (!reportedUntil) {
        // Crashes from before the first scan are never sent.
        outside_.writeDefault(lastCrashReported, PlistValue(outside_.now()));
        return;
    }
    // A stored value that is not a number becomes 0: reports with any later date are then new, and
    // `newestKept` still limits how many are handled.
    const double until = secondsOf(reportedUntil).value_or(0);

    const std::string processName = outside_.processName();
    std::vector<std::pair<double, std::string>> reports;
    for (const ReportFile& entry : outside_.listReports().value_or(std::vector<ReportFile>{}))
        if (isReportOf(entry.name, processName) && entry.modified && *entry.modified > until)
            reports.emplace_back(*entry.modified, entry.name);
    // Oldest first, so the surplus sits at the front (of 7 reports, 2 are dropped and 5 stay) and
    // the stored time never moves backwards in the loop below.
    std::ranges::stable_sort(reports, {}, &std::pair<double, std::string>::first);
    if (reports.size() > newestKept)
        reports.erase(reports.begin(), reports.end() - newestKept);

    for (const auto& [modified, name] : reports) {
        const std::string image = name.starts_with(helperPrefix) ? "DovraneKeys" : processName;
        if (const auto bytes = outside_.readReport(name))
            if (const auto summary = CrashSummary::parse(*bytes, image))
                sendUsageEvent("app_error", "/crash",
                               Json{{"reason", summary->reason},
                                    {"frames", summary->frames},
                                    {"version", summary->version}});
        // A report that could not be read or summarised is not tried again.
        outside_.writeDefault(lastCrashReported, PlistValue(modified));
    }
}

void CrashScanner::sendUsageEvent(std::string_view name, std::string_view url, const Json& data) {
    if (!outside_.reportsAllowed())
        return;
    const auto languages = outside_.preferredLanguages();
    // Fractions are cut off, so 1512.5 by 982 gives "1512x982"; "0x0" stands for no screen.
    std::string screen = "0x0";
    if (const auto frame = outside_.mainScreenFrame())
        screen = std::to_string(static_cast<long long>(frame->size.width)) + "x" +
                 std::to_string(static_cast<long long>(frame->size.height));
    Json payload{{"website", website},
                 {"hostname", hostname},
                 {"language", languages.empty() ? std::string("en") : languages.front()},
                 {"screen", screen},
                 {"url", url},
                 {"title", outside_.productName()},
                 {"name", name}};
    if (data.is_object() && !data.empty())
        payload["data"] = data;
    const auto body = writeJson(Json{{"type", "event"}, {"payload", std::move(payload)}});
    if (!body)
        return;

    const SystemVersion os = outside_.osVersion();
    Request request;
    request.url = std::string(endpoint);
    request.httpMethod = "POST";
    request.cachePolicy = Request::CachePolicy::useProtocolCachePolicy;
    request.timeoutInterval = 5;
    request.allHTTPHeaderFields["Content-Type"] = "application/json";
    request.allHTTPHeaderFields["User-Agent"] =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X " + std::to_string(os.major) + "_" +
        std::to_string(os.minor) + "_" + std::to_string(os.patch) +
        ") AppleWebKit/605.1.15 (KHTML, like Gecko) " + outside_.productName() + "/" +
        outside_.appVersion();
    request.httpBody = *body;
    outside_.send(request);
}

} // namespace dovrane::app
