#pragma once

// The Taskbar page's live miniature of the bar: a real `BarView` fed three
// fixed sample windows and the page's settings, drawn at 80 % on a dark
// slate, with the palette's glass tint behind the bar while glass is on.
// It is for looking only: the bar's actions do nothing and no click or
// hover reaches it. Its tray items run only while its window can be seen,
// started once per showing and stopped when the window is covered, ordered
// out or left.
//
// Unflipped coordinates where a frame is answered. Main thread only.

#include "DovraneKit/WindowList.h"
#include "settings/pages/PageServices.h"
#include "taskbar/views/BarView.h"
#include "ui/Accessible.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace dovrane::settings {

class PreviewStrip : public QWidget, public ui::Accessible {
    Q_OBJECT

public:
    static constexpr double scale = 0.8;

    PreviewStrip(ui::Toolkit& toolkit, const taskbar::BarView::TrayFactory& trayItems,
                 const Workspace& workspace, QWidget* parent = nullptr);
    ~PreviewStrip() override;

    /// Safari's "Apple", Mail's focused "Inbox" and Notes' minimised
    /// "Shopping list", on display 1; made once.
    static const std::vector<WindowInfo>& samples();

    const TaskbarPrefs& prefs() const { return prefs_; }
    void setPrefs(const TaskbarPrefs& prefs);

    taskbar::BarView& bar() { return *bar_; }
    /// The view holding the bar while glass is on.
    QWidget& glass() { return *glass_; }
    bool barInGlass() const;
    QColor glassTint() const { return tint_; }
    /// The content's size: the strip's divided by the scale.
    Size bounds() const;
    /// The bar's frame in the bounds, y up from the bottom.
    Rect barFrame() const;
    /// The content as the strip draws it, at full size.
    QImage content();

    /// Starts the tray while the window can be seen, else stops it.
    void syncTray(bool closing = false);

    /// Sizes the content to the strip and places the bar (and the glass).
    void layoutNow();

    std::string accessibleRole() const override { return "AXGroup"; }
    std::string accessibleTitle() const override { return "Taskbar preview"; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Inert;

    std::unique_ptr<Inert> inert_;
    /// Off screen: the bar at full size, drawn scaled into the strip.
    std::unique_ptr<QWidget> stage_;
    QWidget* glass_;
    taskbar::BarView* bar_;
    TaskbarPrefs prefs_;
    const ui::Palette& look_;
    QColor tint_;
    QPointer<QWidget> window_;
    QMetaObject::Connection occlusion_;
};

} // namespace dovrane::settings
