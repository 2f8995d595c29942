// The controls of this program's windows, as the simulated Mac's
// Accessibility asks for them (see WorldPanels.cpp): listed when the world
// asks, and pressed or set by title, both on the main queue as AppKit
// answers Accessibility there.

#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "sim/client/Link.h"

#include <mutex>
#include <unistd.h>

namespace mac {

namespace {

using sim::Json;

struct Controls {
    std::mutex mutex;
    WindowControlsSource source;
    std::uint64_t notices = 0;

    static Controls& shared() {
        static Controls c;
        return c;
    }

    WindowControlsSource current() {
        std::lock_guard lock(mutex);
        return source;
    }

    void publish(CGWindowID window, std::uint64_t serial, bool acted) {
        const WindowControlsSource s = current();
        Json list = Json::array();
        if (s.list)
            for (const WindowControl& c : s.list(window))
                list.push_back(Json{{"role", c.role},
                                    {"title", c.title},
                                    {"value", c.value},
                                    {"enabled", c.enabled},
                                    {"frame", dovrane::encode(c.frame)}});
        sim::callOrNone(
            "panel.controls",
            Json{{"window", window}, {"serial", serial}, {"acted", acted}, {"controls", list}});
    }

    void heard(const Json& n) {
        const std::string kind = n.value("notice", "");
        if ((kind != "panel.describe" && kind != "panel.act") || n.value("pid", 0) != getpid())
            return;
        const auto window = n.value("window", CGWindowID{0});
        const auto serial = n.value("serial", std::uint64_t{0});
        mainQueue().async([this, n, kind, window, serial] {
            if (kind == "panel.describe") {
                publish(window, serial, true);
                return;
            }
            std::optional<std::string> value;
            if (n.contains("value"))
                value = n.value("value", "");
            const WindowControlsSource s = current();
            const bool acted = s.act && s.act(window, n.value("title", ""), value);
            // Listed once what the action set off on the main queue (the
            // settings it saved coming back to the page) has run.
            mainQueue().async([this, window, serial, acted] { publish(window, serial, acted); });
        });
    }
};

} // namespace

void setWindowControlsSource(WindowControlsSource source) {
    Controls& c = Controls::shared();
    std::lock_guard lock(c.mutex);
    c.source = std::move(source);
    if (c.notices == 0)
        c.notices = sim::addNoticeHandler([&c](const Json& n) { c.heard(n); });
}

} // namespace mac
