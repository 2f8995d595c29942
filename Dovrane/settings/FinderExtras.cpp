#include "settings/FinderExtras.h"

#include "DovraneKit/KeysBridge.h"

#include <utility>

namespace dovrane::settings {

namespace {

constexpr const char* pluginkit = "/usr/bin/pluginkit";

using RunTool = decltype(FinderExtras::Outside::runTool);

bool electedNow(const RunTool& runTool, const std::string& extensionID) {
    return FinderExtras::electedIn(runTool(pluginkit, {"-m", "-i", extensionID}));
}

} // namespace

template <typename Work, typename Answer>
void FinderExtras::ask(Work work, Answer answer) {
    // The work outlives this object when the page goes first: it holds
    // copies of what it uses, and its answer finds the state gone.
    outside_.tools->async([work = std::move(work), answer = std::move(answer), main = outside_.main,
                           state = std::weak_ptr<State>(state_)]() mutable {
        auto result = work();
        main->async([answer = std::move(answer), result = std::move(result), state] {
            const std::shared_ptr<State> alive = state.lock();
            if (alive && answer(*alive, result) && alive->changed)
                alive->changed();
        });
    });
}

FinderExtras::FinderExtras(std::string extensionID, Outside outside)
    : extensionID_(std::move(extensionID))
    , outside_(std::move(outside)) {
    ask(
        [runTool = outside_.runTool, shows = outside_.showsAllExtensions, id = extensionID_] {
            return std::pair{electedNow(runTool, id), shows()};
        },
        [](State& state, const std::pair<bool, bool>& read) {
            // A switch flipped meanwhile knows better.
            bool changed = false;
            if (state.newMenuAsked == 0 && state.newMenu != read.first) {
                state.newMenu = read.first;
                changed = true;
            }
            if (state.extensionsAsked == 0 && state.extensions != read.second) {
                state.extensions = read.second;
                changed = true;
            }
            return changed;
        });
}

FinderExtras::~FinderExtras() = default;

std::string FinderExtras::finderExtensionID(const std::optional<std::string>& mainBundleID) {
    return (mainBundleID ? *mainBundleID : std::string(KeysBridge::appID)) + ".finder";
}

bool FinderExtras::electedIn(std::string_view output) {
    // Only spaces and tabs: a line break before the mark means another
    // line's mark, not this extension's.
    const auto first = output.find_first_not_of(" \t");
    return first != std::string_view::npos && output[first] == '+';
}

void FinderExtras::setFinderMenu(bool on) {
    state_->newMenu = on;
    const unsigned asked = ++state_->newMenuAsked;
    ask(
        [runTool = outside_.runTool, id = extensionID_, on] {
            runTool(pluginkit, {"-e", on ? "use" : "ignore", "-i", id});
            // A pluginkit that is missing or refuses leaves the extension
            // as it was; the row must not claim otherwise.
            return electedNow(runTool, id);
        },
        [asked](State& state, bool elected) {
            if (asked != state.newMenuAsked || elected == state.newMenu)
                return false;
            state.newMenu = elected;
            return true;
        });
}

void FinderExtras::setShowExtensions(bool on) {
    state_->extensions = on;
    ++state_->extensionsAsked;
    // Nothing to read back: the setting is what was written.
    outside_.tools->async([runTool = outside_.runTool, write = outside_.setShowsAllExtensions, on] {
        write(on);
        runTool("/usr/bin/killall", {"Finder"});
    });
}

} // namespace dovrane::settings
