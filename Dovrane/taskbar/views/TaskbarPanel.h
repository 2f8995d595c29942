#pragma once

// The window of one display's bar: a borderless panel that never activates
// the app, spans its screen's width at the bottom edge or under the menu
// bar, joins every Space and holds one bar view, over a tinted glass view
// when the glass setting is on. With auto-hide on it slides out of sight
// leaving a 2-pt strip, comes back when the pointer enters that strip, and
// goes again half a second after the pointer has left, unless a flyout of
// the app is open.
//
// Main thread only.

#include "taskbar/Bar.h"
#include "taskbar/views/BarView.h"
#include "ui/Panel.h"

#include <cstdint>

namespace dovrane::taskbar {

class TaskbarPanel : public ui::Panel, public BarPanelHandle {
    Q_OBJECT

public:
    /// The bar's tray items come from `trayItems`; its buttons report the
    /// pointer to `previews`.
    TaskbarPanel(ui::Toolkit& toolkit, const BarView::TrayFactory& trayItems,
                 PreviewReports& previews, const BarScreen& screen, std::uint32_t displayID,
                 const TaskbarPrefs& prefs, const BarActions& actions);
    ~TaskbarPanel() override;

    BarView& bar() const { return *bar_; }
    bool autoHide() const { return autoHide_; }
    Rect shownFrame() const { return shownFrame_; }
    bool revealed() const { return revealed_; }
    bool hideCheckArmed() const { return hideCheck_ != 0; }
    bool hasGlass() const { return glass_ != nullptr; }
    /// The frame of a bar pushed out of sight: 2 pt of it stay on screen.
    Rect hiddenFrame() const;

    // BarPanelHandle
    std::uint32_t displayID() const override { return displayID_; }
    void place(const TaskbarPrefs& prefs, const BarScreen& screen) override;
    void reveal(bool animated) override;
    void close() override;
    Rect frame() const override { return ui::Panel::frame(); }
    const TaskbarPrefs& barPrefs() const override { return bar_->prefs(); }
    void setBarPrefs(const TaskbarPrefs& prefs) override { bar_->setPrefs(prefs); }
    void setButtons(std::vector<TaskbarButton> buttons, CombineMode mode) override;
    std::optional<Rect> startButtonFrame() const override;
    void setStartOpen(bool open) override { bar_->start().setOpen(open); }
    bool clickVisibleButton(std::size_t n) override;
    std::vector<TaskbarButton> hiddenButtons() const override { return bar_->hiddenButtons(); }
    void updateBadges(const std::vector<std::string>& changed) override;
    void setOpenList(std::optional<ListSource> source) override {
        bar_->setOpenList(std::move(source));
    }
    void layoutIfNeeded() override { bar_->layoutIfNeeded(); }
    std::optional<std::pair<Rect, std::vector<TaskbarButton>>>
    shownGroup(const std::string& bundleID) const override {
        return bar_->shownGroup(bundleID);
    }
    std::optional<Rect> overflowFrame() const override;
    void refreshFaces(const ArrivedFaces& faces) override { bar_->refreshFaces(faces); }

    bool canBecomeKey() const override { return false; }

    static constexpr double hideCheckInterval = 0.5;
    static constexpr double slideDuration = 0.16;
    /// What stays on screen of a hidden bar.
    static constexpr double strip = 2;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkHide();
    void armHideCheck();
    void slide(bool animated, const Rect& to);

    std::uint32_t displayID_;
    BarView* bar_;
    QWidget* glass_ = nullptr;
    BarPosition position_ = BarPosition::bottom;
    bool autoHide_ = false;
    Rect shownFrame_;
    bool revealed_ = false;
    /// The armed hide check's generation; 0 when none is armed.
    std::uint64_t hideCheck_ = 0;
    std::uint64_t generations_ = 0;
    std::shared_ptr<ui::AnimationGroup> slide_;
};

} // namespace dovrane::taskbar
