#pragma once

// Usage reports, when the user allows them: a daily "arrival" event and a
// short summary of each new crash report that the system wrote for the app
// or the keyboard helper, sent once per launch as fire-and-forget JSON
// posts that carry no identifier of the installation or the user. When the
// user does not allow it, nothing leaves the machine and every crash up to
// then counts as reported.
//
// Main thread.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Json.h"
#include "DovraneKit/PropertyList.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::app {

class CrashScanner {
public:
    /// An entry of the crash-report folder.
    struct ReportFile {
        std::string name;
        /// Seconds since 1970; none when it cannot be read.
        std::optional<double> modified;
    };

    /// One HTTP request, sent without waiting for its answer.
    struct Request {
        enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringLocalCacheData };

        std::string url;
        std::string httpMethod = "GET";
        CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
        double timeoutInterval = 60;
        std::map<std::string, std::string> allHTTPHeaderFields;
        std::string httpBody;
    };

    /// The system's version, as the user agent names it.
    struct SystemVersion {
        int major = 0;
        int minor = 0;
        int patch = 0;
    };

    struct Outside {
        /// `sendCrashReports` of the current settings record.
        std::function<bool()> reportsAllowed;
        /// The wall clock, seconds since 1970.
        std::function<double()> now;
        /// A value of the app's standard defaults; none when absent.
        std::function<std::optional<PlistValue>(std::string_view key)> readDefault;
        std::function<void(std::string_view key, PlistValue value)> writeDefault;
        /// The crash-report folder with each entry's modification date;
        /// none when it cannot be listed.
        std::function<std::optional<std::vector<ReportFile>>()> listReports;
        /// One report of that folder; none when it cannot be read.
        std::function<std::optional<std::string>(const std::string& name)> readReport;
        /// The running app's name as the system reports it.
        std::function<std::string()> processName;
        /// Starts the request and returns at once; nothing comes back.
        std::function<void(const Request&)> send;

        // What the events and the request say about the machine.
        std::function<std::vector<std::string>()> preferredLanguages;
        /// The main screen's frame; none without a screen.
        std::function<std::optional<Rect>()> mainScreenFrame;
        std::function<SystemVersion()> osVersion;
        std::function<std::string()> productName;
        /// "CFBundleShortVersionString" of the main bundle, else "0".
        std::function<std::string()> appVersion;
    };

    explicit CrashScanner(Outside outside)
        : outside_(std::move(outside)) {}

    /// Once per launch: the daily arrival event, then the new crash reports.
    void scanCrashReports();

    /// Posts one event, when reports are allowed at the time of the call.
    /// `data` is left out of the event when empty.
    void sendUsageEvent(std::string_view name, std::string_view url,
                        const Json& data = Json::object());

    /// The analytics endpoint and the product's settings for it.
    static constexpr std::string_view endpoint = "https://stats.kestovan.co.uk/api/send";
    static constexpr std::string_view website = "7c1e4f20-b6d8-4a93-9e57-2f0ab8c361d4";
    static constexpr std::string_view hostname = "dovrane.kestovan.co.uk";

private:
    std::string today() const;

    Outside outside_;
};

} // namespace dovrane::app
