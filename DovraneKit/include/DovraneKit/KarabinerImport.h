#pragma once

// Converting one profile of a Karabiner-Elements settings file
// ("~/.config/karabiner/karabiner.json") into the keyboard settings' own
// records: modifier swaps, modifier remaps and keyboard rules. Whatever
// cannot be expressed is reported as a text with its reason, never as an
// error. The file is only read.
//
// Called on the settings page's main thread; the name tables are built once
// and read-only afterwards.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/ModifierSwap.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovrane::KarabinerImport {

/// A converted profile.
struct Result {
    /// Converted rules: titles set, ids still empty, source "karabiner".
    std::vector<KeyRule> rules;
    /// One-modifier-to-another remaps.
    std::vector<ModifierRemap> remaps;
    /// Simple modifications between modifier keys (and Caps Lock).
    std::vector<ModifierSwap> swaps;
    /// Titles of Karabiner rules that this system does in its own way.
    std::vector<std::string> replaced;
    /// One reason text for each thing not imported, in the order they arose.
    std::vector<std::string> skipped;

    friend bool operator==(const Result&, const Result&) = default;
};

/// Why a file gave no profile to convert.
class Failure : public std::exception {
public:
    struct NoProfile {
        std::string profile;
        friend bool operator==(const NoProfile&, const NoProfile&) = default;
    };
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    using Case = std::variant<NoProfile, Unreadable>;

    explicit Failure(Case c);

    const Case& reason() const { return case_; }
    /// The text the settings page shows.
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Case case_;
    std::string description_;
};

/// The one outside fact the importer needs, for "open -a Name" commands:
/// the bundle identifier recorded in the application bundle at a path,
/// nothing when there is no such bundle or it has none. Filled from the
/// platform by the program; without it no bundle is found.
struct AppBundles {
    std::function<std::optional<std::string>(const std::string& bundlePath)> bundleIdentifier;
    /// The user's home folder, whose "Applications" folder is searched last.
    std::string home;
};

/// The profile names of a settings file, in file order; empty when the data
/// is not a settings file. Never fails.
std::vector<std::string> profiles(std::string_view json);

/// Converts the first profile named `profile`. Throws Failure (`Unreadable`
/// when the data is not a settings file, `NoProfile` when it has no such
/// profile) and nothing else: every problem inside the profile becomes a
/// line of `Result::skipped`.
Result rules(std::string_view json, std::string_view profile, const AppBundles& apps = {});

} // namespace dovrane::KarabinerImport
