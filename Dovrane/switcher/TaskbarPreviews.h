#pragma once

// The `previews` feature module: window previews on resting the pointer on
// a task button. This holds their state machine: whether they run, whether
// they may capture, and which button the library's `PreviewHover` shows,
// with the one timer it asks for. The flyout is a view
// (switcher/views/PreviewsView): it reports the pointer's events over task
// buttons here and shows what this decides, through its `Face`. Buttons
// are the view's, by identity: never looked into here.
//
// Main thread only.

#include "DovraneKit/Image.h"
#include "DovraneKit/PreviewHover.h"
#include "DovraneKit/TaskbarGrouping.h"
#include "app/ModuleController.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dovrane::switcher {

/// What one tile of a window button's previews shows.
struct PreviewTile {
    std::uint32_t window = 0;
    std::string appName;
    std::optional<taskbar::AppIcon> icon;
};

/// What the previews read and ask of the rest of the app.
struct PreviewSource {
    /// Screen Recording is granted.
    std::function<bool()> granted = [] { return false; };
    /// The Start menu or the group list is open.
    std::function<bool()> popupOpen = [] { return false; };
    /// Runs the block on the main thread once `seconds` have passed.
    std::function<void(double seconds, std::function<void()> block)> after;
    /// A window's 480-pixel picture, at most 2 s old, on the main thread;
    /// none without Screen Recording.
    std::function<void(std::uint32_t, std::function<void(std::optional<Image>)>)> thumbnail;
    std::function<void(std::uint32_t)> focus;
    std::function<void(std::uint32_t)> close;
    /// The tile of a window button.
    std::function<PreviewTile(const TaskbarButton&)> tile;
};

class TaskbarPreviews final : public app::ModuleController {
public:
    /// A task button of the view, by identity.
    using Button = const void*;
    using Hover = PreviewHover<Button>;

    /// What the view answers and shows.
    struct Face {
        /// The button lists windows.
        std::function<bool(Button)> hasWindows = [](Button) { return false; };
        /// Another flyout of the app is the key window.
        std::function<bool()> covered = [] { return false; };
        /// The button can show its previews now: it still shows, stays and
        /// lists windows.
        std::function<bool(Button)> showable = [](Button) { return false; };
        /// The button whose previews show; none when they are closed.
        std::function<Button()> shown = [] { return Button{}; };
        std::function<void(Button)> show = [](Button) {};
        std::function<void()> hide = [] {};
        /// The module goes: the view stops reporting here.
        std::function<void()> detach = [] {};
    };

    explicit TaskbarPreviews(PreviewSource source)
        : source_(std::move(source)) {}
    ~TaskbarPreviews() override;

    void setFace(Face face) { face_ = std::move(face); }
    const PreviewSource& source() const { return source_; }

    void start() override;
    void stop() override;
    bool running() const { return running_; }
    bool canCapture() const { return canCapture_; }
    const Hover& hover() const { return hover_; }
    bool timerArmed() const { return timer_ != 0; }

    /// The pointer entered a task button, or left it.
    void entered(Button button);
    void exited(Button button);
    /// One event of the hover reducer.
    void handle(const Hover::Event& event);
    /// Closes the previews when they are not idle.
    void dismiss();
    /// A task button is going away: the reducer forgets it.
    void forget(Button button);

private:
    void schedule(double interval);
    void sync();

    PreviewSource source_;
    Face face_;
    bool running_ = false;
    bool canCapture_ = false;
    Hover hover_;
    /// The armed timer's generation; 0 when none is armed.
    std::uint64_t timer_ = 0;
    std::uint64_t timers_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::switcher
