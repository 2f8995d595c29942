#pragma once

// HTTP requests. Nothing leaves the simulated Mac: its network takes each
// request and records it (`simmac requests` lists them) instead of sending
// it, and never answers.

#include <map>
#include <string>
#include <vector>

namespace mac {

struct URLRequest {
    enum class CachePolicy { useProtocolCachePolicy = 0, reloadIgnoringLocalCacheData = 1 };

    std::string url;
    std::string httpMethod = "GET";
    CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
    double timeoutInterval = 60;
    std::map<std::string, std::string> allHTTPHeaderFields;
    std::string httpBody;

    void setValue(std::string value, std::string header) {
        allHTTPHeaderFields[std::move(header)] = std::move(value);
    }
};

class URLSession {
public:
    static URLSession& shared();

    /// Starts a data task without a completion handler and returns at once;
    /// the response, its status and any error go unheard.
    void dataTask(const URLRequest& request);

private:
    URLSession() = default;
};

/// `URLSession.shared`'s data task for the request, unheard as above.
void sendRequest(const URLRequest& request);

/// The requests the simulated Mac's network has taken, oldest first.
std::vector<URLRequest> recordedRequests();

} // namespace mac
