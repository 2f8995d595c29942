#pragma once

// The tray item of the running apps the user took off the task buttons (the
// taskbar's excluded apps): up to six small icons in the bar, or five and a
// chevron whose flyout holds the rest. A click brings an app forward, a
// right click offers to show or quit it. It follows launches, quits and
// settings changes while started, and hides while it has nothing to show.
//
// Main thread only.

#include "DovraneKit/Tray.h"
#include "tray/Tray.h"
#include "ui/Desktop.h"
#include "ui/Flyout.h"
#include "ui/TrayItem.h"

#include <QMenu>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dovrane::tray {

class BackgroundAppsItem : public ui::TrayItem {
    Q_OBJECT

public:
    BackgroundAppsItem(ui::Toolkit& toolkit, TrayMac& mac, QWidget* parent = nullptr);
    ~BackgroundAppsItem() override;

    void start() override;
    void stop() override;
    /// Reads the tray apps again; changes nothing when they are the same.
    void refresh();
    void activate(const RunningAppInfo& app);
    /// "Show <name>" and "Quit <name>".
    std::unique_ptr<QMenu> appMenu(const RunningAppInfo& app);
    void toggleOverflow();

    const std::vector<RunningAppInfo>& apps() const { return apps_; }
    std::vector<RunningAppInfo> visibleApps() const;
    std::vector<RunningAppInfo> rest() const;
    std::size_t slotCount() const;
    /// The slot under a point of the item (Qt's coordinates); none outside.
    std::optional<std::size_t> slotAt(QPoint point) const;
    /// Slot `i` in Qt's coordinates.
    QRect slotRect(std::size_t i) const;
    std::optional<std::size_t> hovered() const { return hovered_; }
    ui::Flyout* flyout() const { return flyout_.get(); }
    bool isStarted() const { return started_; }

    double intrinsicWidth() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(std::optional<std::size_t> slot);
    void closeFlyout();

    TrayMac& mac_;
    std::vector<RunningAppInfo> apps_;
    bool started_ = false;
    std::vector<Registration> tokens_;
    Registration prefsSub_;
    std::unique_ptr<ui::Flyout> flyout_;
    std::vector<std::string> flyoutIDs_;
    std::optional<QImage> chevron_;
    std::optional<std::size_t> hovered_;
};

} // namespace dovrane::tray
