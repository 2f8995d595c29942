#pragma once

// The bar's small image buttons: Start (the user's picture in a disc, or the
// look's own Start button), Show desktop, the Quick Launch apps, and
// `OverflowButton`, "+N" with a chevron for the task buttons that do not
// fit. A themed face behind the image; clicks and hover changes go to the
// bar through two callbacks. A press is handed on to the bar (which closes
// the Start menu); the overflow button keeps its own.
//
// Main thread only.

#include "ui/Control.h"
#include "ui/Theme.h"

#include <QImage>
#include <functional>
#include <optional>
#include <unordered_map>

namespace dovrane::taskbar {

class IconButton : public ui::Control {
    Q_OBJECT

public:
    /// `palette` is the toolkit's, read as the button paints.
    IconButton(const ui::Palette& palette, std::optional<QImage> image, const QString& label,
               bool circular, QWidget* parent = nullptr);

    std::optional<QImage> image;
    std::function<void(bool)> onHover = [](bool) {};
    /// The face at rest; none: no face at rest.
    std::optional<QColor> rest;
    const bool circular;

    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);

protected:
    const ui::Palette& look() const { return palette_; }
    virtual void drawContent(ui::Canvas& c, const Rect& rect);
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const ui::Palette& palette_;
    bool isOpen_ = false;
};

class OverflowButton : public IconButton {
    Q_OBJECT

public:
    explicit OverflowButton(const ui::Palette& palette, QWidget* parent = nullptr);

    int count() const { return count_; }
    /// Redraws and names the button ("N more") when it changes.
    void setCount(int count);

    /// The width the bar gives the button for `n` hidden buttons.
    double fittingWidth(std::size_t n) const;

protected:
    void drawContent(ui::Canvas& c, const Rect& rect) override;

private:
    int count_ = 0;
    /// The advance of "+n" by n: the bar measures itself several times a
    /// refresh, each asking for a few counts, and shaping text is slow.
    mutable std::unordered_map<std::size_t, double> advances_;
};

/// Whether a view lies in the bar's glass effect.
bool insideGlass(const QWidget* view);

/// Rounds halves away from zero, as the bar places images.
inline double roundPoint(double v) {
    return std::round(v);
}

} // namespace dovrane::taskbar
