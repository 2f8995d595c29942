#pragma once

// The base of every panel of the app: a frameless top-level widget that
// never activates the app, placed in screen space (y up) and registered as a
// window of the app with the Mac's window server, which it keeps told of its
// frame, level, alpha and whether it is ordered in. It takes the Mac's mouse
// events (`deliver`) and hands them to the widget under the pointer as Qt
// events, and renders its pixels on request (`picture`).
//
// Key status is the toolkit's own, as AppKit keeps it: one key panel at a
// time; a panel that becomes key takes it from the other, which hears
// `didResignKey`; Esc while key calls `cancelOperation`.
//
// Main thread only.

#include "ui/Toolkit.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace dovrane::ui {

/// Window levels of the window server.
namespace level {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int dock = 20;
inline constexpr int mainMenu = 24;
inline constexpr int status = 25;
inline constexpr int popUpMenu = 101;
inline constexpr int screenSaver = 1000;
} // namespace level

class Panel : public QWidget {
    Q_OBJECT

public:
    explicit Panel(Toolkit& toolkit);
    ~Panel() override;

    /// Screen space.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    /// Keeps the origin.
    void setContentSize(Size size);

    int level() const { return level_; }
    void setLevel(int level);
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);

    bool isOnScreen() const { return onScreen_; }
    /// Orders the panel in, in front of its level, without making it key.
    void orderFront();
    void orderOut();
    /// Orders the panel in just below another window, without making it key.
    void orderBelow(std::uint32_t other);
    /// Orders it in and, when it may, makes it the key panel.
    void makeKeyAndOrderFront();
    /// Lays the panel out and draws it once into a picture nobody sees:
    /// its first showing then finds its fonts shaped and its pictures
    /// read, and draws in a fraction of the time.
    void drawAhead();
    void makeKey();
    bool isKeyWindow() const { return keyPanel_ == this; }
    /// The key panel, if any.
    static Panel* keyPanel() { return keyPanel_; }
    /// Takes key status away (another app came forward, another window of
    /// the app became key).
    void resignKey();

    /// Whether the panel may become key.
    virtual bool canBecomeKey() const { return true; }

    /// The title the window server lists the panel's window under.
    void setWindowTitle(const std::string& title);
    /// Clicks at the panel go to the windows below it.
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouse_; }

    /// Whether any of the panel can be seen: the window server says so after
    /// it is ordered in and while it is not wholly covered; ordering out
    /// ends it at once. `occlusionChanged` follows each change.
    bool occlusionVisible() const { return occlusionVisible_; }
    /// The window server's word (the desktop calls it).
    void setOcclusionVisible(bool visible);

    /// The panel's window number in the window server.
    std::uint32_t windowNumber() const { return window_; }

    /// A mouse event of the Mac that hit this panel. A mouse-down makes a
    /// panel that may become key the key panel; the release goes to the
    /// widget that took the press, as AppKit sends it.
    void deliver(const MouseEvent& event);

    /// The panel's pixels as they are on screen (transparent outside what it
    /// draws).
    QImage picture();

    /// The one conversion from screen space to Qt's global coordinates
    /// (origin top left of the main screen, y down) and back; `mainHeight`
    /// is the main screen's height.
    static QRect toQt(const Rect& screen, double mainHeight);
    static Rect fromQt(const QRect& qt, double mainHeight);

    /// The one way from a widget's rectangle to a screen anchor: `widget`'s
    /// bounds, placed by Qt, in screen space on `desktop`.
    static Rect anchorOf(const QWidget& widget, Desktop& desktop);
    /// A point of screen space in Qt's global coordinates.
    QPoint qtPoint(Point screen) const;
    /// A point of window-server space (another app's window, the pointer's
    /// event) in screen space.
    Point screenPoint(Point windowServer) const;

Q_SIGNALS:
    void occlusionChanged(bool visible);

protected:
    Toolkit& toolkit() const { return toolkit_; }
    Desktop& desktop() const { return toolkit_.desktop; }
    const Palette& look() const { return toolkit_.palette; }
    /// Hooks of subclasses.
    virtual void didResignKey() {}
    virtual void didBecomeKey() {}
    virtual void cancelOperation() {}

    void keyPressEvent(QKeyEvent* event) override;

private:
    void tellWindowServer(bool front);
    void hover(QWidget* target, const QPointF& global);

    Toolkit& toolkit_;
    Desktop& desktop_;
    std::uint32_t window_ = 0;
    Rect frame_;
    int level_ = level::normal;
    double alpha_ = 1;
    bool onScreen_ = false;
    bool ignoresMouse_ = false;
    bool occlusionVisible_ = false;
    QPointer<QWidget> pressed_;
    QPointer<QWidget> hovered_;
    static inline Panel* keyPanel_ = nullptr;
};

} // namespace dovrane::ui
