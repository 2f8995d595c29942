#pragma once

// The Run box: the Windows "Run" dialog. The user types an app's name, a
// path, a web address, a Windows command name or a command line; Return
// resolves it (`resolveRun`) and opens an app, a document or an address, or
// runs a command without a shell, reopening the box with the reason when
// the command fails at once. What worked goes into the history ("runHistory"
// in the app's defaults, newest first), whose newest entry the box offers,
// selected, whenever it opens; Down lists the history or the completions of
// the typed text under or over the field.
//
// This is the box's logic; its panel is a view made through the program's
// makers, on first use, which hands the box its keys and clicks
// (`RunBoxActions`). Completions and the description of the installed apps
// are computed on a background queue; `asked`, the generation of completion
// requests, drops a result that a later step has made stale.
//
// Owned by the app's composition root. Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/RunResolution.h"
#include "DovraneKit/Scheduling.h"
#include "start/InstalledApps.h"
#include "start/RunBoxPanel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::start {

/// How a command the Run box started went: none for a success, else the
/// failure's text for the user.
using RunReport = std::function<void(const std::optional<std::string>& failure)>;

class RunBox final : public RunBoxActions {
public:
    struct Outside {
        /// What `resolveRun` may ask of the Mac, from the apps given (none:
        /// a scan of the app folders). Called on any thread.
        std::function<RunWorld(const std::vector<InstalledApp>&)> makeWorld;
        /// The Start menu's list of apps, empty before it has one.
        std::function<std::vector<InstalledApp>()> startMenuApps;
        /// Launches or activates the app at a bundle path; opens a file,
        /// folder or address with its default app. Both bring what opened
        /// forward.
        std::function<void(const Url&)> openApp;
        std::function<void(const Url&)> open;
        /// Starts a command; the report comes once, on the main queue.
        std::function<void(const std::string& path, const std::vector<std::string>& arguments,
                           RunReport report)>
            run;
        /// The stored history value ("runHistory"), and storing a new one.
        std::function<std::optional<PlistValue>()> readHistory;
        std::function<void(const std::vector<std::string>&)> storeHistory;
        /// The frontmost app's process id, and this app's.
        std::function<std::optional<std::int32_t>()> frontmost;
        std::function<std::int32_t()> ownPid;
        /// Whether the extras module runs.
        std::function<bool()> moduleRunning;
        /// The failure toast at the Start button: heading and reason.
        std::function<void(const std::string&, const std::string&)> toast;
        std::function<StartAnchor()> anchor;
        std::function<bool()> barIsAtTop;
        /// The home folder, without a trailing "/".
        std::function<std::string()> home;
        /// A folder's entry names, folders with a "/" after them; empty for
        /// a folder that cannot be read. Called on any thread.
        std::function<std::vector<std::string>(const std::string& folder)> listFolder;
        /// Browse: activates the app and runs the modal open panel (files
        /// and folders, packages not entered, from the home folder);
        /// the chosen path, none when cancelled.
        std::function<std::optional<std::string>()> choosePath;
        /// Sets AXFrontmost on the app.
        std::function<void(std::int32_t pid)> makeFrontmost;
    };
    using PanelMaker = std::function<std::unique_ptr<RunBoxPanel>(RunBoxActions&)>;

    RunBox(Scheduler& scheduler, Outside outside, PanelMaker makePanel);
    ~RunBox() override;
    RunBox(const RunBox&) = delete;
    RunBox& operator=(const RunBox&) = delete;

    bool isOpen() const { return panel_ && panel_->isOpen(); }
    /// Win+R: closes an open box, else opens it at the Start anchor, at
    /// once (no re-open guard: a key press right after a close opens it).
    void toggle();
    /// Opens the box at the Start anchor, open or not (Win+X's Run).
    void open();
    void close();
    /// Opens the box if needed, with the text and the failure under it.
    void reopen(const std::string& text, const std::string& error);
    /// A command's report: remembered on success, else the box reopened
    /// with the reason while the user stays where they were and the extras
    /// module runs, or the toast.
    void commandFinished(const std::optional<std::string>& failure, const std::string& text,
                         std::optional<std::int32_t> pid);

    /// The history, newest first; empty when the stored value is anything
    /// but an array of strings.
    std::vector<std::string> history() const;
    /// The panel, once made.
    RunBoxPanel* panel() const { return panel_.get(); }
    std::int64_t asked() const { return asked_; }
    bool edited() const { return edited_; }
    bool onBar() const { return onBar_; }
    const std::vector<std::string>& listItems() const { return items_; }
    std::optional<std::size_t> listSelection() const { return selected_; }
    bool hasCachedWorld() const { return cachedWorld_.has_value(); }

    // RunBoxActions
    void willOpen() override;
    void didClose() override;
    void submit() override;
    void browse() override;
    void textChanged() override;
    bool keyCommand(RunKey key) override;
    void toggleHistory() override;
    void pick(const std::string& entry) override;
    bool browsing() const override { return browsing_; }

    /// Asks for completions: of the field's text, or the whole history.
    void showCompletions(bool historyOnly);
    /// Up (-1) or Down (+1) over the visible list; no wrapping.
    void moveSelection(int delta);
    void hideCompletions();
    /// A completion result, shown or, when empty, hiding the list.
    void presentCompletions(const std::vector<std::string>& results);

    /// The message for a name nothing answers to.
    static std::string cannotFind(const std::string& name);

private:
    /// Folder listings of one opening, shared with the background work.
    struct Listings {
        std::mutex lock;
        std::map<std::string, std::vector<std::string>, std::less<>> cache;
    };

    RunBoxPanel& panel();
    void openAt(const StartAnchor& anchor);
    RunWorld world();
    void prefetchWorld();
    void remember(const std::string& text);
    void error(const std::string& message);

    Scheduler& scheduler_;
    Outside outside_;
    PanelMaker makePanel_;
    std::unique_ptr<RunBoxPanel> panel_;
    bool edited_ = false;
    std::int64_t asked_ = 0;
    std::shared_ptr<Listings> listings_ = std::make_shared<Listings>();
    std::optional<RunWorld> cachedWorld_;
    bool onBar_ = false;
    std::optional<std::int32_t> restoreFocus_;
    bool browsing_ = false;
    std::vector<std::string> items_;
    std::optional<std::size_t> selected_;
    /// Cleared at destruction: late background results find it so.
    std::shared_ptr<RunBox*> self_;
};

} // namespace dovrane::start
