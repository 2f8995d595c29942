#pragma once

// The clipboard history, reached through Spotlight: open Spotlight's panel,
// wait until Spotlight shows a window, then send Command+4 to Spotlight's
// process alone.
//
// One per helper. `openClipboardHistory` is called on the main thread and
// only finds Spotlight; the waiting runs on the serial Spotlight queue, so
// requests in a row run one after the other and neither the main thread nor
// the taps ever wait for Spotlight.

#include "mac/Dispatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace dovrane::keys {

class SpotlightClipboard {
public:
    struct Outside {
        /// The first running app with Spotlight's bundle identifier.
        std::function<std::optional<pid_t>()> spotlightPid;
        /// Asks the workspace to open a URL.
        std::function<void(const std::string& url)> openURL;
        /// Blocks the calling thread.
        std::function<void(double seconds)> sleep;
        std::function<void(std::string_view)> log;

        static Outside system();
    };

    SpotlightClipboard(Scheduler& scheduler, Outside outside = Outside::system());

    void openClipboardHistory();
    /// Opens the panel when needed and sends the key; runs on the Spotlight queue.
    void showSpotlightClipboard(pid_t pid);

private:
    mac::Queue& queue();

    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<mac::Queue> queue_;
};

/// Whether the app's Accessibility element lists at least one window.
bool spotlightHasWindow(pid_t pid);
/// Posts one key press, tagged as the helper's own, to one process only.
void postKeyToPid(std::uint16_t key, std::uint64_t flags, pid_t pid);

} // namespace dovrane::keys
