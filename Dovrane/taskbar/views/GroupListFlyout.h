#pragma once

// The list that pops up from the bar for a combined button (the windows of
// one app) or the overflow button (the buttons that did not fit): a heading,
// one row per button with its icon, title, minimised mark and close button,
// and for a group a "New window" entry. A row's click, or Return on the row
// chosen with the arrow keys, closes the list and brings that window (or
// launches that pinned app) forward. The taskbar module fills it with
// `show` and decides when it opens and closes.
//
// Main thread only.

#include "taskbar/Bar.h"
#include "ui/Flyout.h"

#include <QLabel>
#include <QScrollArea>
#include <optional>
#include <vector>

namespace dovrane::ui {
class CloseButton;
class FlyoutButton;
} // namespace dovrane::ui

namespace dovrane::taskbar {

/// One entry of the list.
class GroupRow : public QWidget {
    Q_OBJECT

public:
    GroupRow(const ui::Palette& palette, const TaskbarButton& button, ButtonFaces& faces,
             GroupListActions& actions, std::function<void()> activate, QWidget* parent);

    const TaskbarButton& button() const { return button_; }
    const QString& title() const { return title_; }
    bool hovering() const { return hovering_; }
    bool isSelected() const { return isSelected_; }
    ui::CloseButton& closeButton() const { return *closeButton_; }
    bool isPinned() const;

    void setHovering(bool hovering);
    void setSelected(bool selected);
    /// The "Close window" action: false for a pinned entry.
    bool closeWindow();
    void accessibilityPress() { activate_(); }

    static constexpr double width = 288;
    static constexpr double height = 34;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCloseButton();

    const ui::Palette& palette_;
    TaskbarButton button_;
    GroupListActions& actions_;
    std::function<void()> activate_;
    QString title_;
    std::optional<QImage> icon_;
    ui::CloseButton* closeButton_;
    bool hovering_ = false;
    bool isSelected_ = false;
};

class GroupListFlyout : public ui::Flyout, public GroupListHandle {
    Q_OBJECT

public:
    GroupListFlyout(ui::Toolkit& toolkit, GroupListActions& actions, ButtonFaces& faces);
    ~GroupListFlyout() override;

    // GroupListHandle
    bool isOpen() const override { return ui::Flyout::isOpen(); }
    const std::optional<ListSource>& source() const override { return source_; }
    std::uint32_t displayID() const override { return displayID_; }
    void setDisplayID(std::uint32_t display) override { displayID_ = display; }
    void show(const std::vector<TaskbarButton>& buttons, std::optional<ListSource> source,
              const Rect& anchor) override;
    void toggle(const Rect& anchor) override { ui::Flyout::toggle(anchor, true); }
    void close() override { ui::Flyout::close(); }

    const std::vector<GroupRow*>& rows() const { return rows_; }
    std::optional<std::size_t> selected() const { return selected_; }
    QWidget& list() const { return *list_; }
    QScrollArea& scroll() const { return *scroll_; }
    /// The heading's text.
    QString heading() const;
    /// The "New window" entry of a group; none for the overflow.
    ui::FlyoutButton* newWindowEntry() const { return newWindow_; }
    /// How many times the rows were built.
    int rebuilds() const { return rebuilds_; }

    /// Moves the keyboard selection, without wrapping.
    void moveSelection(int delta);
    /// Closes the list, then brings the entry forward.
    void activate(const TaskbarButton& button);

    static constexpr double contentWidth = 300;
    static constexpr double minHeight = 72;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild(const std::vector<TaskbarButton>& buttons);
    void refreshHover();

    GroupListActions& actions_;
    ButtonFaces& faces_;
    std::optional<ListSource> source_;
    std::uint32_t displayID_ = 0;
    std::vector<TaskbarButton> shown_;
    std::optional<ListSource> shownSource_;
    std::vector<GroupRow*> rows_;
    QWidget* list_;
    QScrollArea* scroll_;
    QLabel* heading_ = nullptr;
    ui::FlyoutButton* newWindow_ = nullptr;
    std::optional<std::size_t> selected_;
    int rebuilds_ = 0;
};

} // namespace dovrane::taskbar
