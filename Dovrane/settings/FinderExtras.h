#pragma once

// The state behind the Keyboard page's two Finder rows: the Finder
// extension's "New" menu, switched through `pluginkit`, and Finder's own
// "show every file's extension", switched in the global domain and applied
// by restarting Finder. Neither lives in the app's settings: both are read
// back from macOS, once, when the rows are made.
//
// Owned by the rows' view for as long as it shows; main thread only. Each
// tool runs to its end on the calling thread, as the rows wait for it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::settings {

class FinderExtras {
public:
    struct Outside {
        /// Runs a tool without a shell and answers its standard output,
        /// read to the end before the tool is waited for; "" when it
        /// cannot start. Standard error goes nowhere; the exit status is
        /// not looked at.
        std::function<std::string(const std::string& path,
                                  const std::vector<std::string>& arguments)>
            runTool;
        /// "AppleShowAllExtensions" as the app's defaults read it, the
        /// global domain behind them; false when absent.
        std::function<bool()> showsAllExtensions;
        /// Writes "AppleShowAllExtensions" as a Boolean into the current
        /// user's global domain and synchronises it.
        std::function<void(bool)> setShowsAllExtensions;

        /// Over the Mac.
        static Outside system();
        /// This app's Finder extension, worked out once per process.
        static const std::string& appExtensionID();
    };

    /// Reads both states: `pluginkit` is asked once here.
    FinderExtras(std::string extensionID, Outside outside);

    /// The main bundle's identifier (or the app's own when it has none)
    /// with ".finder": the Finder extension's identifier.
    static std::string finderExtensionID(const std::optional<std::string>& mainBundleID);
    /// `pluginkit -m` output says the extension is elected: a "+" first,
    /// after spaces and tabs only.
    static bool electedIn(std::string_view pluginkitOutput);

    const std::string& extensionID() const { return extensionID_; }
    bool newMenu() const { return newMenu_; }
    bool extensions() const { return extensions_; }

    /// The extension's state as `pluginkit` reports it now.
    bool finderMenuEnabled() const;
    /// Elects or ignores the extension, then reads back what `pluginkit`
    /// made of it: the row shows the extension's real state.
    void setFinderMenu(bool on);
    /// Writes Finder's setting, then restarts Finder so that it applies.
    void setShowExtensions(bool on);

private:
    std::string extensionID_;
    Outside outside_;
    bool newMenu_ = false;
    bool extensions_ = false;
};

} // namespace dovrane::settings
