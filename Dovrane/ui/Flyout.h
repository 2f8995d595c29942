#pragma once

// The one panel class behind every pop-up of the app (Start menu, Run box and
// its toast, the move-and-size hint, the calendar, window previews, the group
// list and the tray items' flyouts): a non-activating floating panel that
// draws a rounded card with a soft shadow around its owner's content, places
// itself beside an anchor rectangle on the side away from the bar, fades and
// slides in, and closes on Esc, on losing key status, on a click inside the
// panel outside the card, and on any mouse-down that goes to another app.
//
// Owners open it through `open`, `toggle` or `openOrMove` with an anchor in
// screen space. Opening a flyout that is already open only places it again
// and runs `willOpen`: a flyout never holds more than one mouse monitor.
//
// Main thread only.

#include "ui/Animation.h"
#include "ui/Panel.h"

#include <functional>
#include <memory>
#include <optional>

namespace dovrane::ui {

/// The panel's content: the card around the owner's view.
class CardView : public QWidget {
    Q_OBJECT

public:
    explicit CardView(const Palette& palette, QWidget* parent = nullptr)
        : QWidget(parent)
        , palette_(palette) {}
    std::function<void()> onClickOutside = [] {};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const Palette& palette_;
};

class Flyout : public Panel {
    Q_OBJECT

public:
    /// `content` with its size set; the flyout owns it.
    explicit Flyout(QWidget* content, Toolkit& toolkit);
    ~Flyout() override;

    QWidget* content() const { return content_; }
    CardView* card() const { return card_; }
    bool isOpen() const { return isOpen_; }
    /// Runs after every open and every close.
    std::function<void()> onOpenChange = [] {};
    std::optional<Rect> anchor() const { return anchor_; }
    /// Seconds of the desktop's clock; the distant past before any close.
    double closedAt() const { return closedAt_; }
    bool hasClickMonitor() const { return clickMonitor_.has_value(); }

    // Overridable, in AppKit's slot order.
    virtual bool takesKey() const { return true; }
    virtual bool opensDownward() const { return toolkit().barIsAtTop(); }
    /// The content's left edge for an anchor: centred on it.
    virtual double anchorX(const Rect& anchor) const;
    virtual void position(const Rect& anchor);
    virtual void willOpen() {}
    virtual void didClose() {}
    virtual void present();

    bool canBecomeKey() const override { return takesKey(); }

    void resize(Size size);
    void close();

    void open(const Rect& anchor);
    /// Closes an open flyout; otherwise opens it, unless `guarded` and it
    /// closed less than `reopenGuard` ago.
    void toggle(const Rect& anchor, bool guarded);
    void openOrMove(const Rect& anchor);

    static constexpr double reopenGuard = 0.4;
    static constexpr double appearDuration = 0.14;
    static constexpr double fadeOutDuration = 0.09;

protected:
    void didResignKey() override { close(); }
    void cancelOperation() override {
        close();
        reopenAtOnce();
    }
    /// The guard against reopening is for the press that closed the flyout:
    /// one closed from the keyboard opens again at the next click.
    void reopenAtOnce() { closedAt_ = -1e300; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void openSteps();

    QWidget* content_;
    CardView* card_;
    bool isOpen_ = false;
    std::optional<std::uint64_t> clickMonitor_;
    double closedAt_ = -1e300;
    std::optional<Rect> anchor_;
    /// The frame `position` chose; the appearance slides towards it.
    Rect placed_;
    bool downward_ = false;
    std::shared_ptr<AnimationGroup> animation_;
};

} // namespace dovrane::ui
