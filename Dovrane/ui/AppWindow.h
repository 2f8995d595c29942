#pragma once

// An ordinary window of the app (the setup and settings windows): titled,
// closable, with a transparent title bar over a full-size content view, as
// macOS draws a window in the light appearance. Closing only hides it; the
// owner brings it back. It floats above other apps' windows when asked
// (`setFloating`) and tells its owner each time it becomes key.
//
// Main thread only.

#include "ui/Panel.h"

#include <QWidget>
#include <functional>
#include <string>

namespace dovrane::ui {

class AppWindow : public Panel {
    Q_OBJECT

public:
    static constexpr double titleBarHeight = 28;

    /// `showsTitle`: the title text is drawn in the title bar (a window with
    /// a toolbar shows it; the setup window hides it).
    AppWindow(Toolkit& toolkit, const std::string& title, bool showsTitle);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    /// The view of the window; the window takes its size. `fullHeight`:
    /// the view runs under the title bar (a sidebar window's); otherwise it
    /// starts below it.
    void setContent(QWidget* content, bool fullHeight);
    /// Takes the view's size again, keeping the window's top edge.
    void fitContent();
    QWidget* content() const { return content_; }

    void setFloating(bool floating) { setLevel(floating ? level::floating : level::normal); }
    /// Hides the window, as its close button does.
    void close() { orderOut(); }
    std::function<void()> onBecameKey;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void didBecomeKey() override;

private:
    class TrafficLights;
    QRect contentRect() const;

    std::string title_;
    bool showsTitle_;
    QWidget* content_ = nullptr;
    bool fullHeight_ = false;
    TrafficLights* lights_;
};

} // namespace dovrane::ui
