#pragma once

#include <cstdlib>

// The Mac as the toolkit's tests see it: two screens side by side, a manual
// clock whose timers fire as `advance` passes them, a window server that
// records each panel's window, and global monitors a test can trigger.

#include "ui/Desktop.h"
#include "ui/Toolkit.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

namespace dovrane::ui::testing {

class FakeDesktop : public Desktop {
public:
    /// The toolkit over this desktop, which the tests' views stand on.
    Toolkit toolkit{*this};

    struct Window {
        Rect frame;
        int level = 0;
        double alpha = 1;
        bool onScreen = false;
        int timesFront = 0;
        std::string title;
        bool ignoresMouse = false;
        /// The window it was last ordered just below.
        std::uint32_t below = 0;
    };
    /// Each screen's desktop picture.
    std::vector<std::optional<std::string>> pictures;

    std::vector<Rect> screenList{{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};
    Point where;
    bool motionReduced = false;
    bool transparencyReduced = false;
    double clock = 1000;
    std::multimap<double, std::function<void()>> timers;
    std::map<std::uint32_t, Window> windows;
    std::map<std::uint64_t, std::function<void()>> monitors;
    std::uint64_t monitorsEverAdded = 0;

    std::vector<Rect> screens() override { return screenList; }
    /// The visible frames; the screens' own when empty.
    std::vector<Rect> visibleList;
    std::vector<Rect> visibleFrames() override {
        return visibleList.empty() ? screenList : visibleList;
    }
    Point pointer() override { return where; }
    std::uint64_t modifierFlags() override { return 0; }
    bool reduceMotion() override { return motionReduced; }
    bool reduceTransparency() override { return transparencyReduced; }
    double now() override { return clock; }
    void after(double seconds, std::function<void()> block) override {
        timers.emplace(clock + seconds, std::move(block));
    }
    std::uint32_t addPanel(Panel&) override {
        windows[nextWindow_] = {};
        return nextWindow_++;
    }
    void updatePanel(std::uint32_t window, const Rect& frame, int level, double alpha,
                     bool onScreen, bool front) override {
        Window& w = windows.at(window);
        w.frame = frame;
        w.level = level;
        w.alpha = alpha;
        w.onScreen = onScreen;
        w.timesFront += front;
    }
    void removePanel(std::uint32_t window) override { windows.erase(window); }
    void orderPanelBelow(std::uint32_t window, std::uint32_t other) override {
        windows.at(window).below = other;
    }
    void titlePanel(std::uint32_t window, const std::string& title) override {
        windows.at(window).title = title;
    }
    std::uint64_t addGlobalMouseDownMonitor(std::function<void()> handler) override {
        ++monitorsEverAdded;
        monitors[nextMonitor_] = std::move(handler);
        return nextMonitor_++;
    }
    void removeMonitor(std::uint64_t token) override {
        monitors.erase(token);
        keyMonitors.erase(token);
        keyCatchers.erase(token);
    }
    std::map<std::uint64_t, std::function<void(std::uint16_t, std::uint64_t)>> keyCatchers;
    std::uint64_t
    addKeyDownCatcher(std::function<void(std::uint16_t, std::uint64_t)> handler) override {
        keyCatchers[nextMonitor_] = std::move(handler);
        return nextMonitor_++;
    }
    /// A key pressed in this app: false when no catcher took it.
    bool pressCaughtKey(std::uint16_t code, std::uint64_t flags) {
        auto copy = keyCatchers;
        for (auto& [token, catcher] : copy)
            if (keyCatchers.contains(token)) {
                catcher(code, flags);
                return true;
            }
        return false;
    }
    std::map<std::uint64_t, std::pair<bool, std::function<void(int)>>> keyMonitors;
    std::uint64_t addKeyDownMonitor(bool global, std::function<void(int)> handler) override {
        keyMonitors[nextMonitor_] = {global, std::move(handler)};
        return nextMonitor_++;
    }
    /// A key pressed, here or in another app.
    void pressKey(int code, bool inAnotherApp) {
        auto copy = keyMonitors;
        for (auto& [token, monitor] : copy)
            if (monitor.first == inAnotherApp)
                monitor.second(code);
    }
    void setPanelIgnoresMouse(std::uint32_t window, bool ignores) override {
        windows.at(window).ignoresMouse = ignores;
    }
    std::optional<std::string> desktopPicture(std::size_t screen) override {
        return screen < pictures.size() ? pictures[screen] : std::nullopt;
    }

    /// Moves the clock on, firing every timer on the way at its own time.
    void advance(double seconds) {
        const double until = clock + seconds;
        while (!timers.empty() && timers.begin()->first <= until) {
            auto [at, block] = *timers.begin();
            timers.erase(timers.begin());
            clock = at;
            block();
        }
        clock = until;
    }
    /// A mouse-down in another app.
    void clickInAnotherApp() {
        auto copy = monitors;
        for (auto& [token, handler] : copy)
            handler();
    }

private:
    std::uint32_t nextWindow_ = 500;
    std::uint64_t nextMonitor_ = 1;
};

/// A widget's own pixels, transparent where it draws nothing.
inline QImage pixelsOf(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

/// How many pixels of `area` lie within `tolerance` of `colour` on every
/// channel: a picture's parts are checked by their colours, which stay put
/// across machines where antialiased edges do not.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& colour,
                      int tolerance = 40) {
    const QRect inside = area.intersected(image.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance && c.alpha() > 200)
                ++count;
        }
    return count;
}

/// How many pixels of `area` stand out from its top-left pixel (its
/// background) by more than `contrast` on some channel: the ink of a
/// label or symbol drawn there.
inline int inkIn(const QImage& image, const QRect& area, int contrast = 96) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return 0;
    const QColor ground = image.pixelColor(inside.topLeft());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) > contrast ||
                std::abs(c.green() - ground.green()) > contrast ||
                std::abs(c.blue() - ground.blue()) > contrast ||
                std::abs(c.alpha() - ground.alpha()) > contrast)
                ++count;
        }
    return count;
}

/// Where a child's rectangle lies in a picture of `top`.
inline QRect rectIn(const QWidget& child, const QWidget& top) {
    return QRect(child.mapTo(&top, QPoint(0, 0)), child.size());
}

/// Saves a picture to look at when $DOVRANE_PICTURES names a folder.
inline void keepPicture(const QImage& image, const QString& name) {
    const QByteArray dir = qgetenv("DOVRANE_PICTURES");
    if (!dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
}

} // namespace dovrane::ui::testing
