#pragma once

// The taskbar's hover previews: when the pointer rests on a task button for
// 0.4 s, a flyout above (or, with the bar at the top, below) it shows one
// tile per window of that button. Moving to another button switches the
// flyout at once; leaving the button and the flyout closes it 0.3 s later;
// clicking a tile focuses its window; a tile's close button closes its
// window; Esc, a click on the bar or a task button and the switcher close it.
//
// Which button shows, and when, is the `previews` module's
// (switcher/TaskbarPreviews); this reports the pointer's events to it once
// attached, and shows the flyout as it decides.
//
// Main thread only.

#include "switcher/TaskbarPreviews.h"
#include "switcher/views/PreviewFlyout.h"
#include "taskbar/views/TaskbarButtonView.h"

#include <QImage>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dovrane::switcher {

class PreviewsView final : public taskbar::PreviewReports {
public:
    using Hover = TaskbarPreviews::Hover;

    struct Outside {
        /// Another flyout of the app is the key window.
        std::function<bool()> covered;
        /// A window's 480-pixel picture, at most 2 s old, handed to `done`
        /// on the main thread; none without Screen Recording.
        std::function<void(std::uint32_t, std::function<void(std::optional<QImage>)>)> thumbnail =
            [](std::uint32_t, std::function<void(std::optional<QImage>)> done) {
                done(std::nullopt);
            };
        std::function<void(std::uint32_t)> focus = [](std::uint32_t) {};
        std::function<void(std::uint32_t)> close = [](std::uint32_t) {};
        /// A tile's title and icon for a window button.
        PreviewFlyout::TileModel tileModel;
    };

    explicit PreviewsView(ui::Toolkit& toolkit);
    PreviewsView(ui::Toolkit& toolkit, Outside outside);
    ~PreviewsView() override;

    void setOutside(Outside outside) { outside_ = std::move(outside); }
    /// Reports to the module from now on, and shows what it decides.
    void attach(TaskbarPreviews& module);

    PreviewFlyout* flyout() const { return flyout_.get(); }
    int session() const { return session_; }

    /// The pointer entered a task button, or left it.
    void entered(taskbar::TaskbarButtonView& button) override;
    void exited(taskbar::TaskbarButtonView& button) override;
    /// Closes the previews unless they are idle.
    void dismiss() override;
    /// A bar laid out its buttons.
    void refresh(QWidget& bar) override;
    /// A task button is going away: the reducer forgets it.
    void forget(taskbar::TaskbarButtonView& button) override;

    static constexpr int escKeyCode = 53;

private:
    void handle(const Hover::Event& event);
    void show(taskbar::TaskbarButtonView& button);
    void hide();
    void syncKeyMonitors();
    PreviewFlyout& makeFlyout();
    ui::Desktop& desktop() const { return toolkit_.desktop; }
    bool showable(const taskbar::TaskbarButtonView& button) const;
    Rect rectOnScreen(const taskbar::TaskbarButtonView& button) const;

    ui::Toolkit& toolkit_;
    Outside outside_;
    TaskbarPreviews* module_ = nullptr;
    std::vector<std::uint64_t> keyMonitors_;
    int session_ = 0;
    std::unique_ptr<PreviewFlyout> flyout_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::switcher
