#pragma once

// The software-update controller: made with the app and kept for the life
// of the process. A stand-in that checks nothing remote: it keeps its
// automatic-check flag in the app's defaults across launches, as the
// framework does, and logs each check the user asks for. The General
// settings page reads and sets the flag and asks it to check now.
//
// Main thread only.

#include "DovraneKit/PropertyList.h"

#include <functional>
#include <optional>
#include <string_view>

namespace dovrane::app {

class UpdaterController {
public:
    /// The framework's key in the app's defaults.
    static constexpr std::string_view automaticKey = "SUEnableAutomaticChecks";

    struct Outside {
        std::function<std::optional<PlistValue>(std::string_view key)> read = [](auto) {
            return std::nullopt;
        };
        std::function<void(std::string_view key, PlistValue value)> write = [](auto, auto) {};
        std::function<void(std::string_view line)> log = [](auto) {};
    };

    UpdaterController() = default;
    explicit UpdaterController(Outside outside)
        : outside_(std::move(outside)) {}

    /// On until the user turns it off.
    bool automaticallyChecksForUpdates() const {
        const auto stored = outside_.read(automaticKey);
        const bool* on = stored ? stored->asBool() : nullptr;
        return on ? *on : true;
    }
    void setAutomaticallyChecksForUpdates(bool on) {
        outside_.write(automaticKey, PlistValue(on));
        outside_.log(on ? "Dovrane: updates checked automatically"
                        : "Dovrane: updates checked only when asked");
    }
    /// There is no update feed to ask.
    void checkForUpdates() { outside_.log("Dovrane: update check asked for"); }

private:
    Outside outside_;
};

} // namespace dovrane::app
