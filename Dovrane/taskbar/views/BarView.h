#pragma once

// The content of one bar: from left to right the Start button, the Show
// desktop button, the Quick Launch strip, the task buttons with the overflow
// button after the last one that fits, and the six tray items at the right
// end. It turns the module's list of task buttons into button views, reusing
// each view for the same window, group or launcher so hover, drag and
// preview state survive updates, animates arrivals and departures, decides
// how many buttons fit and how wide they are (BarLayout.h), reorders live
// while a button is dragged, and draws the bar's background, tray well and
// edge line.
//
// Unflipped coordinates. Main thread only.

#include "DovraneKit/TaskbarGrouping.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "taskbar/Bar.h"
#include "taskbar/views/BarLayout.h"
#include "taskbar/views/IconButton.h"
#include "taskbar/views/QuickLaunchView.h"
#include "taskbar/views/TaskbarButtonView.h"
#include "ui/Animation.h"
#include "ui/TrayItem.h"

#include <QMenu>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dovrane::taskbar {

/// The six tray slots, in the bar's order.
enum class TraySlot { background, battery, sound, bluetooth, clock, notifications };

/// A menu of these items, for the toolkit's `presentMenu`.
std::unique_ptr<QMenu> menuOf(std::vector<MenuItem> items);

class BarView : public QWidget {
    Q_OBJECT

public:
    /// Makes the tray item of a slot; none leaves the slot empty. Without
    /// one the tray is empty.
    using TrayFactory = std::function<ui::TrayItem*(TraySlot, QWidget* parent)>;

    /// Keeps a copy of the record; what it and the rest refer to outlives
    /// the view. The buttons report the pointer to `previews`.
    BarView(ui::Toolkit& toolkit, const TrayFactory& trayItems, PreviewReports& previews,
            const BarActions& actions, QWidget* parent = nullptr);
    ~BarView() override;

    IconButton& start() { return *start_; }
    IconButton& desktop() { return *desktop_; }
    OverflowButton& more() { return *more_; }
    QuickLaunchView& quickLaunch() { return *quickLaunch_; }
    ui::TrayItem* trayItem(TraySlot slot) const { return tray_[std::size_t(slot)]; }
    /// Views of the first items, as many as the bar could show; the items
    /// past them are always behind the overflow button.
    const std::vector<TaskbarButtonView*>& views() const { return views_; }
    const std::vector<BarItem>& items() const { return items_; }
    bool combined() const { return combined_; }

    /// The display of the bar's panel; none outside a panel.
    std::optional<std::uint32_t> displayID;
    /// The bar's context menu at a point of Qt's global coordinates: the
    /// quick menu's items, popped up.
    std::function<void(QPoint)> onBarMenu;
    /// The pointer entered the bar; its panel reveals it.
    std::function<void()> onPointerEntered = [] {};

    const TaskbarPrefs& prefs() const { return prefs_; }
    /// Applies settings that differ from the held ones.
    void setPrefs(const TaskbarPrefs& prefs);
    void setButtons(std::vector<TaskbarButton> buttons, CombineMode mode);
    const std::optional<ListSource>& openList() const { return openList_; }
    void setOpenList(std::optional<ListSource> source);
    void updateBadges(const std::vector<std::string>& changed);
    /// The buttons of these apps and the Quick Launch buttons of these
    /// files take their icons and names again.
    void refreshFaces(const ArrivedFaces& faces);
    /// The n-th task button shown, from 1; none out of range.
    TaskbarButtonView* visibleButton(std::size_t n) const;
    std::vector<TaskbarButton> hiddenButtons() const;
    bool trayRunning() const { return trayRunning_; }
    void startTray();
    void stopTray();
    /// Live reordering while a button is dragged; `x` in the bar's
    /// coordinates; `commit` on the release that ends the drag.
    void moveButton(TaskbarButtonView& view, bool commit, double x);

    /// Whether `n` buttons fit at the narrowest width.
    bool fits(std::size_t n) const;
    /// The layout as it would be now.
    BarLayout measure() const;
    /// Lays the bar out now when it needs it.
    void layoutIfNeeded();
    void setNeedsLayout();

    /// The bar's display and a view's frame on screen (the zero rectangle
    /// outside a panel).
    ButtonPlace placeOf(const QWidget& view) const;
    /// The first shown button of the app's group, with its frame on screen.
    std::optional<std::pair<Rect, std::vector<TaskbarButton>>>
    shownGroup(const std::string& bundleID) const;

    /// A picture of the app's icon at a side in points.
    static std::optional<QImage> iconImage(const std::optional<AppIcon>& icon, double side);
    /// `iconImage` has that picture at hand: asking costs nothing.
    static bool iconImageMade(const std::optional<AppIcon>& icon, double side);

    static constexpr double animationDuration = 0.16;

protected:
    /// A tray item whose width changed asks for a new layout.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    using OldViews = std::unordered_map<std::string, std::deque<TaskbarButtonView*>>;
    /// The most task buttons this bar can show; views are made for no more.
    std::size_t viewCap() const;
    /// Views for the first `count` items, reusing the old ones.
    void makeViews(std::size_t count);
    TaskbarButtonView* buttonView(const BarItem& item, OldViews& old);
    void style(TaskbarButtonView& view);
    void refreshView(TaskbarButtonView& view, const BarItem& item);
    void depart(TaskbarButtonView* view);
    void layoutNow();
    bool hasWindow() const;
    std::vector<std::pair<ui::TrayItem*, bool>> trayItems(const TaskbarPrefs& prefs) const;
    std::vector<ui::TrayItem*> shownTray() const;
    /// Hands the clock its settings.
    void configureClock();

    ui::Toolkit& toolkit_;
    PreviewReports& previews_;
    BarActions actions_;
    IconButton* start_;
    IconButton* desktop_;
    OverflowButton* more_;
    QuickLaunchView* quickLaunch_;
    std::array<ui::TrayItem*, 6> tray_{};
    std::vector<TaskbarButtonView*> views_;
    std::vector<BarItem> items_;
    bool combined_ = false;
    CombineMode mode_ = CombineMode::never;
    std::optional<ListSource> openList_;
    bool trayRunning_ = false;
    TaskbarPrefs prefs_;
    std::size_t pinnedCount_ = 0;
    bool needsLayout_ = true;
    bool layoutQueued_ = false;
    std::shared_ptr<ui::AnimationGroup> arrivals_;
};

} // namespace dovrane::taskbar
