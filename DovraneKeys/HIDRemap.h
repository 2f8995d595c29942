#pragma once

// Modifier swaps below the event system: the HID driver's user key mapping
// of Apple keyboards, set through /usr/bin/hidutil, so that the key engine
// and every app see the swapped keys. Set at start-up and after each
// settings change, again after wake, shortly after start-up and when an
// Apple keyboard is connected (macOS drops the mapping of a new device), and
// cleared when the helper stops.
//
// One per helper process, owned by its start-up. Main thread only, except
// that every hidutil run happens on the serial queue
// "uk.co.kestovan.dovrane.keys.hidutil", one at a time, in the order asked.

#include "DovraneKit/ModifierSwap.h"
#include "Unfilled.h"
#include "mac/Dispatch.h"
#include "mac/Process.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace dovrane::keys {

class HIDRemap {
public:
    struct Outside {
        /// Runs a child process and waits for it.
        std::function<mac::ProcessResult(const mac::LaunchSpec&)> run =
            Unfilled{"HIDRemap::Outside::run"};
        /// Starts watching for Apple keyboards (IOKit first-match
        /// notifications on the main run loop, one per matcher of
        /// `AppleKeyboards::matchers`, armed so that keyboards present now do
        /// not count); `appeared` runs on the main thread for each newly
        /// connected one. False when no notification port could be made.
        std::function<bool(const std::vector<PlistMap>& matchers, std::function<void()> appeared)>
            watchKeyboards = Unfilled{"HIDRemap::Outside::watchKeyboards"};
        /// The standard log function.
        std::function<void(std::string_view)> log = Unfilled{"HIDRemap::Outside::log"};

        static Outside system();
    };

    explicit HIDRemap(Scheduler& scheduler, Outside outside = Outside::system());

    /// Sets the mapping to `swaps` unless they are what was last set. The
    /// first call always runs hidutil, even with no swaps: that replaces
    /// whatever an earlier run of the helper left.
    void applySwaps(const std::vector<ModifierSwap>& swaps);
    /// Sets the mapping again to what was last applied, unless that is
    /// nothing.
    void reapplySwaps();
    /// Clears the mapping and waits until every earlier run and the clearing
    /// one are over, so that an exit leaves after the mapping was cleared.
    void clearSwaps();
    /// Starts watching for connected keyboards; once per process.
    void watchKeyboards();

    /// The swaps last handed to hidutil; none before the first apply and
    /// after `clearSwaps`.
    const std::optional<std::vector<ModifierSwap>>& appliedSwaps() const { return applied_; }

private:
    mac::Queue& queue();
    void runHidutil(const std::vector<ModifierSwap>& swaps);
    /// Re-applies a second after a keyboard appeared, once for a burst.
    void reapplySoon();

    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<mac::Queue> queue_;
    std::optional<std::vector<ModifierSwap>> applied_;
    bool reapplyPending_ = false;
    bool watching_ = false;
};

} // namespace dovrane::keys
