#pragma once

// Distributed notifications between the programs, carried as D-Bus signals
// on the user's session bus. The session bus admits only the user's own
// processes, which is the trust boundary the programs rely on, as they do
// on a Mac's distributed notification centre.
//
// A notification is a name, an optional object string and user info of
// plain property-list values (strings, integers, Booleans and reals; other
// kinds are not carried). Every post is delivered immediately; observers,
// those of the posting process included, run on the main thread in the
// order the notifications were posted (per poster), and for one
// notification in the order the observers were added.

#include "mac/Dispatch.h"
#include "mac/Observable.h"

#include <DovraneKit/PropertyList.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mac {

struct Notification {
    std::string name;
    std::optional<std::string> object;
    dovrane::PlistMap userInfo;
    friend bool operator==(const Notification&, const Notification&) = default;
};

/// The default distributed notification centre. Needs the QCoreApplication
/// and a running main loop for delivery; posting and observing work from
/// any thread. The first use waits (up to 5 s) until the centre is connected
/// to the bus, so that nothing posted or observed afterwards is lost.
class DistributedNotificationCenter {
public:
    static DistributedNotificationCenter& defaultCenter();

    /// `postNotificationName:object:userInfo:deliverImmediately:` with
    /// immediate delivery. Without a session bus the post goes nowhere.
    void post(std::string_view name, std::optional<std::string> object = std::nullopt,
              const dovrane::PlistMap& userInfo = {});

    using Handler = std::function<void(const Notification&)>;

    /// Observes notifications of that name (none: every name) and object
    /// (none: any object). The handler runs on `queue` when given, else on
    /// the main queue (the main operation queue of the Parts, and the main
    /// thread on which macOS delivers to observers without a queue).
    /// Observing ends with the subscription.
    [[nodiscard]] Subscription addObserver(std::optional<std::string> name,
                                           std::optional<std::string> object, Queue* queue,
                                           Handler handler);

    struct Private;

private:
    DistributedNotificationCenter();
    Private* d;
};

} // namespace mac
