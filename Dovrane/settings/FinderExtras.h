#pragma once

// The state behind the Keyboard page's two Finder rows: the Finder
// extension's "New" menu, switched through `pluginkit`, and Finder's own
// "show every file's extension", switched in the global domain and applied
// by restarting Finder. Neither lives in the app's settings: both are read
// back from macOS, once, when the rows are made.
//
// Owned by the rows' view for as long as it shows; main thread only. The
// tools and Finder's setting are worked one at a time, in order, off the
// main thread: a tool is a process started and waited for, tens of
// milliseconds the pointer would wait too. A switch shows what the user
// chose at once and what macOS made of it when the answer is back.

#include "DovraneKit/Scheduling.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::settings {

class FinderExtras {
public:
    /// Everything but `tools` and `main` runs on `tools`.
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
        /// Where the three above run, one at a time, in the order asked.
        std::shared_ptr<Queue> tools;
        /// Where their answers come back.
        Queue* main = nullptr;

        /// Over the Mac; the queues are the caller's to give.
        static Outside system();
        /// This app's Finder extension, worked out once per process.
        static const std::string& appExtensionID();
    };

    /// Asks for both states: `pluginkit` once. Until the answers are back
    /// both read as off.
    FinderExtras(std::string extensionID, Outside outside);
    /// Answers still to come are dropped; tools already asked for still
    /// run.
    ~FinderExtras();
    FinderExtras(const FinderExtras&) = delete;
    FinderExtras& operator=(const FinderExtras&) = delete;

    /// The main bundle's identifier (or the app's own when it has none)
    /// with ".finder": the Finder extension's identifier.
    static std::string finderExtensionID(const std::optional<std::string>& mainBundleID);
    /// `pluginkit -m` output says the extension is elected: a "+" first,
    /// after spaces and tabs only.
    static bool electedIn(std::string_view pluginkitOutput);

    const std::string& extensionID() const { return extensionID_; }
    bool newMenu() const { return state_->newMenu; }
    bool extensions() const { return state_->extensions; }

    /// Runs on the main thread whenever an answer changed what the two
    /// states read as.
    void onChange(std::function<void()> handler) { state_->changed = std::move(handler); }

    /// The extension reads as `on` at once; then it is elected or ignored
    /// and what `pluginkit` made of it read back, so that the row ends on
    /// the extension's real state.
    void setFinderMenu(bool on);
    /// Writes Finder's setting, then restarts Finder so that it applies.
    void setShowExtensions(bool on);

private:
    /// What the main thread shows, and which answer it waits for: an answer
    /// to an older ask (the first read, a switch since undone) is stale.
    struct State {
        bool newMenu = false;
        bool extensions = false;
        unsigned newMenuAsked = 0;
        unsigned extensionsAsked = 0;
        std::function<void()> changed;
    };

    /// Runs `work` on the tools' queue and `answer` with its result on the
    /// main thread, while this object lives.
    template <typename Work, typename Answer>
    void ask(Work work, Answer answer);

    std::string extensionID_;
    Outside outside_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace dovrane::settings
