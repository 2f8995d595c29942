#pragma once

// One button of the bar's task area: a window, a pinned app without windows
// (a launcher), or a group of one app's windows. It draws itself in the
// current look (face, icon, Dock badge, count chip, active mark, label) and
// passes everything else on: a click, a middle click, a file resting on it
// for a second, and a drag that reorders the bar (through the bar view).
//
// Main thread only.

#include "DovraneKit/TaskbarGrouping.h"
#include "taskbar/Bar.h"
#include "ui/Theme.h"
#include "ui/Toolkit.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace dovrane::taskbar {

class BarView;
class TaskbarButtonView;

/// Where the task buttons and their bar report the pointer, for the hover
/// previews.
/// Each does nothing by default, as for a bar without previews.
class PreviewReports {
public:
    virtual ~PreviewReports() = default;
    /// The pointer entered a task button, or left it.
    virtual void entered(TaskbarButtonView& /*button*/) {}
    virtual void exited(TaskbarButtonView& /*button*/) {}
    /// A click on the bar or a button: closes the previews unless idle.
    virtual void dismiss() {}
    /// A task button is going away.
    virtual void forget(TaskbarButtonView& /*button*/) {}
    /// A bar laid out its buttons.
    virtual void refresh(QWidget& /*bar*/) {}
};

class TaskbarButtonView : public QWidget {
    Q_OBJECT

public:
    TaskbarButtonView(ui::Toolkit& toolkit, PreviewReports& previews, BarItem item,
                      TaskButtonActions& actions, QWidget* parent = nullptr);
    ~TaskbarButtonView() override;

    const BarItem& item() const { return item_; }
    void setItem(const BarItem& item);
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const std::optional<QImage>& icon() const { return icon_; }
    void setIcon(std::optional<QImage> icon);
    const std::optional<QString>& badge() const { return badge_; }
    void setBadge(std::optional<QString> badge);
    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);
    bool showLabel() const { return showLabel_; }
    void setShowLabel(bool show);
    double iconSide() const { return iconSide_; }
    void setIconSide(double side);
    bool previewing() const { return previewing_; }
    void setPreviewing(bool previewing);

    bool hovering() const { return hovering_; }
    bool pressing() const { return pressing_; }
    bool dragging() const { return dragging_; }
    bool leaving() const { return leaving_; }
    void setLeaving() { leaving_ = true; }
    bool isLauncher() const;
    bool isGroup() const;
    /// The app the button stands for: the group's, or the button's; none
    /// without one. Not a copy: bars ask it of every button on each refresh.
    const std::string* appID() const;

    /// 0 to 1; the bar fades buttons in and out.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

    /// What an accessibility press does: the click.
    void accessibilityPress();
    /// Its bar's display and its frame on screen.
    ButtonPlace place() const;
    /// The text of the accessibility label; the tool tip unless previewing.
    QString label() const;

    /// How far the pointer must move before a press becomes a drag.
    static constexpr double dragThreshold = 4;
    /// How long a file rests on the button before its app comes forward.
    static constexpr double fileDragHold = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ui::Toolkit& toolkit_;
    PreviewReports& previews_;
    void refreshLabel();
    BarView* bar() const;
    void cancelFileDrag() { ++fileDrag_; }

    BarItem item_;
    TaskButtonActions& actions_;
    QString title_;
    std::optional<QImage> icon_;
    std::optional<QString> badge_;
    bool isOpen_ = false;
    bool showLabel_ = true;
    double iconSide_ = 18;
    bool previewing_ = false;
    bool hovering_ = false;
    bool pressing_ = false;
    bool leaving_ = false;
    bool dragging_ = false;
    /// Pointer x in the window and the frame's min x where a press started.
    std::optional<std::pair<double, double>> dragStart_;
    /// Counts file drags; a pending hold acts only while it is the latest.
    std::uint64_t fileDrag_ = 0;
    double alpha_ = 1;
};

/// The badge's rectangle for an icon rectangle (unflipped): a dot at the
/// icon's top right for the empty text, else a capsule at its bottom right
/// at least 14 wide.
Rect badgeRect(const QString& text, const Rect& icon);
/// The count chip's width for a count.
double countChipWidth(int count);

} // namespace dovrane::taskbar
