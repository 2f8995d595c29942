#pragma once

// What the taskbar shows of an app: its icon (from the app's location, else
// its running process), its names (a window's title, else the app's display
// name) and its Dock badge; and the icon of a Quick Launch file. The bars'
// buttons, the group list, the tray and the window previews ask it.
//
// Icons and names are kept once found, by app and by file. Each one is a
// call to the workspace that waits for its answer, and a bar may ask for
// thousands (every pinned app, every Quick Launch path), so with a
// background runner the faces a bar asks for are looked up away from the
// main thread: a face not found yet answers none (no icon, no name) and
// `onArrival` tells the bars which ones came, in batches. Without one (the
// tests' seams) a face is looked up at once.
//
// Owned by the taskbar module. Main thread only; the lookups run on the
// runner's thread, over a copy of the workspace calls.

#include "DovraneKit/WindowList.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class AppFaces final : public taskbar::ButtonFaces {
public:
    struct Seam {
        /// The window store's list.
        std::function<const std::vector<WindowInfo>&()> windows;
        /// The workspace: an app's location, the icon of a file, a running
        /// app's icon, an app's display name.
        std::function<std::optional<std::string>(const std::string& bundleID)> appLocation;
        std::function<std::optional<taskbar::AppIcon>(const std::string& path)> iconForFile;
        std::function<std::optional<taskbar::AppIcon>(std::int32_t pid)> runningAppIcon;
        std::function<std::string(const std::optional<std::string>& bundleID,
                                  std::optional<std::int32_t> pid)>
            appDisplayName;
        /// An app's Dock badge.
        std::function<std::optional<std::string>(const std::string&)> badge;
        /// Runs a job on a thread other than the main one, and a block on
        /// the main thread later; without both, faces are looked up at once.
        std::function<void(std::function<void()>)> background;
        std::function<void(std::function<void()>)> onMain;
    };

    explicit AppFaces(Seam seam);
    ~AppFaces() override;

    /// Faces looked up in the background arrived; not called for those
    /// looked up at once, nor for lookups that found nothing.
    void onArrival(std::function<void(const ArrivedFaces&)> handler) {
        arrival_ = std::move(handler);
    }

    /// An app's icon, looked up now when it is not kept yet.
    std::optional<taskbar::AppIcon> appIcon(const std::string& bundleID,
                                            std::optional<std::int32_t> pid);
    /// The window a button stands for, as the store lists it now.
    std::optional<WindowInfo> windowInfo(const TaskbarButton& button) const;
    /// A window's title, else its app's display name.
    std::string appName(const TaskbarButton& button);
    /// The app's display name, of a process when it runs; asked now.
    std::string displayName(const std::optional<std::string>& bundleID,
                            std::optional<std::int32_t> pid) const {
        return seam_.appDisplayName(bundleID, pid);
    }
    /// The icon of a file or folder; none until it arrives.
    std::optional<taskbar::AppIcon> fileIcon(const std::string& path);

    // ButtonFaces
    std::optional<taskbar::AppIcon> buttonIcon(const TaskbarButton& button) override;
    std::string appName(const BarItem& item) override;
    std::string buttonName(const TaskbarButton& button) override { return appName(button); }
    std::optional<std::string> badge(const std::string& bundleID) override {
        return seam_.badge(bundleID);
    }

    /// One face to look up and what was found.
    struct Lookup {
        enum class Kind { app, file } kind = Kind::app;
        std::optional<std::string> bundleID{};
        std::optional<std::int32_t> pid{};
        std::string path{};
        std::optional<taskbar::AppIcon> icon{};
        std::optional<std::string> name{};
    };

private:
    struct Face {
        std::optional<taskbar::AppIcon> icon;
        std::optional<std::string> name;
        /// Looked up with the app's process.
        bool withPid = false;
    };
    struct Shared;

    /// An app's kept face, keyed by bundle identifier, else by pid.
    const Face* face(const std::optional<std::string>& bundleID, std::optional<std::int32_t> pid);
    class Key;
    void keep(const Lookup& found);
    void ask(Lookup lookup);
    void arrived(std::vector<Lookup> found);

    Seam seam_;
    // Looked up by view: a pinned entry can be long, and a bar asks for
    // every button's face on each refresh.
    std::map<std::string, Face, std::less<>> apps_;
    std::map<std::string, taskbar::AppIcon, std::less<>> files_;
    /// Keys (apps' and "file:" paths) asked for and not answered yet.
    std::set<std::string, std::less<>> asked_;
    std::shared_ptr<Shared> shared_;
    std::function<void(const ArrivedFaces&)> arrival_;
};

} // namespace dovrane::taskbar
