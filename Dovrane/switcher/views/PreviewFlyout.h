#pragma once

// The panel of the taskbar's hover previews: a flyout whose content is a row
// of window tiles, one per window of the previewed task button, each with a
// small close button that shows while the pointer is over its tile. The
// tiles are laid out in a grid that shrinks to fit the screen and are kept
// by window across refills. It reports the pointer entering and leaving the
// tile row, and a picked or closed window by its number; the previews module
// owns it and decides when it shows. It never becomes key.
//
// Main thread only.

#include "DovraneKit/TaskbarGrouping.h"
#include "switcher/views/SwitcherTileView.h"
#include "ui/Flyout.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

namespace dovrane::taskbar {
class TaskbarButtonView;
}

namespace dovrane::switcher {

/// The row of tiles, which reports the pointer entering and leaving it.
class PreviewRow : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    std::function<void()> onEnter = [] {};
    std::function<void()> onExit = [] {};

protected:
    void enterEvent(QEnterEvent*) override { onEnter(); }
    void leaveEvent(QEvent*) override { onExit(); }
};

/// The windows a task button stands for: a group's members, a window
/// button itself, nothing for a launcher.
std::vector<TaskbarButton> windowsOf(const taskbar::TaskbarButtonView& button);

class PreviewFlyout : public ui::Flyout {
    Q_OBJECT

public:
    /// A tile's model for a window button.
    using TileModel = std::function<SwitcherTileView::Model(const TaskbarButton&)>;

    PreviewFlyout(ui::Toolkit& toolkit, TileModel tileModel);

    std::function<void()> onEnter = [] {};
    std::function<void()> onExit = [] {};
    std::function<void(std::uint32_t)> onPick = [](std::uint32_t) {};
    std::function<void(std::uint32_t)> onClose = [](std::uint32_t) {};

    taskbar::TaskbarButtonView* button() const { return button_; }
    void setButton(taskbar::TaskbarButtonView* button) { button_ = button; }
    const std::vector<TaskbarButton>& windows() const { return windows_; }
    void clearWindows() { windows_.clear(); }
    const std::vector<SwitcherTileView*>& tiles() const { return tiles_; }
    PreviewRow& row() const { return *row_; }

    /// Tiles for the button's windows, laid out for a screen `maxWidth`
    /// wide, and the panel sized to them.
    void fill(taskbar::TaskbarButtonView& button, double maxWidth);
    /// Renews the windows and the titles and icons of the tiles in place.
    void refreshTiles(taskbar::TaskbarButtonView& button);

    bool takesKey() const override { return false; }

    static constexpr double thumbWidth = 200;
    static constexpr double thumbHeight = 125;
    static constexpr double gap = 4;
    static constexpr double margin = 6;
    static constexpr double roomHeight = 169;
    static constexpr double minScale = 0.5;

private:
    SwitcherTileView* makeTile(SwitcherTileView::Model model);

    TileModel tileModel_;
    QPointer<taskbar::TaskbarButtonView> button_;
    std::vector<TaskbarButton> windows_;
    std::vector<SwitcherTileView*> tiles_;
    PreviewRow* row_;
};

} // namespace dovrane::switcher
