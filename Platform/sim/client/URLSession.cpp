/*
 * Passes HTTP requests to the simulated world and reads back those it has recorded. dataTask and
 * recordedRequests share one set of JSON names, so a field added to one needs its counterpart in
 * the other.
 */
#include "mac/URLSession.h"

#include "sim/client/Link.h"

namespace mac {

using sim::Json;

URLSession& URLSession::shared() {
    static URLSession session;
    return session;
}

void URLSession::dataTask(const URLRequest& request) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.allHTTPHeaderFields)
        headers[name] = value;
    // The answer is dropped, so the caller hears of neither a response nor a failure. The cache
    // policy travels as its enum number and is cast back in recordedRequests.
    sim::callOrNone("net.request", Json{{"url", request.url},
                                        {"method", request.httpMethod},
                                        {"cachePolicy", static_cast<int>(request.cachePolicy)},
                                        {"timeout", request.timeoutInterval},
                                        {"headers", headers},
                                        {"body", request.httpBody}});
}

std::vector<URLRequest> recordedRequests() {
    std::vector<URLRequest> requests;
    const auto answer = sim::callOrNone("net.requests", Json::object());
    // A failed call gives the same empty list as a world without requests.
    if (!answer || !answer->is_array())
        return requests;
    for (const Json& j : *answer) {
        URLRequest r;
        r.url = j.value("url", "");
        r.httpMethod = j.value("method", "");
        r.cachePolicy = static_cast<URLRequest::CachePolicy>(j.value("cachePolicy", 0));
        r.timeoutInterval = j.value("timeout", 0.0);
        // Kept in a variable because items() only refers to the object, which must live through
        // the loop.
        const Json headers = j.value("headers", Json::object());
        for (const auto& [name, value] : headers.items())
            r.allHTTPHeaderFields[name] = value.get<std::string>();
        r.httpBody = j.value("body", "");
        requests.push_back(std::move(r));
    }
    return requests;
}

void sendRequest(const URLRequest& request) {
    URLSession::shared().dataTask(request);
}

} // namespace mac
