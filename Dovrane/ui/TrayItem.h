#pragma once

// The base of every item in the notification area (hidden-icons chevron,
// battery, Bluetooth, clock, sound, notifications): an optional symbol image
// and an optional text on the bar, with the themed hover, pressed and open
// background, a click callback, and `start`/`stop`, where each kind begins
// and ends observing its source. A click acts on release inside the item,
// even after the pointer left and came back while the button was down; the
// press is handed on to the bar as well.
//
// Main thread only.

#include "ui/Control.h"
#include "ui/Theme.h"
#include "ui/Toolkit.h"

#include <QFont>
#include <QImage>
#include <optional>
#include <string>

namespace dovrane::ui {

/// Marks a view as the bar's glass effect: items inside it draw the white
/// overlays of `hoverColours` in place of the palette's faces.
inline constexpr const char* glassProperty = "dovraneGlass";

class TrayItem : public Control {
    Q_OBJECT

public:
    explicit TrayItem(Toolkit& toolkit, QWidget* parent = nullptr);

    QColor textColour;
    QFont font;

    const QString& text() const { return text_; }
    /// Relayouts the bar when it changes.
    virtual void setText(const QString& text);
    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);
    const std::optional<std::string>& symbolName() const { return symbolName_; }
    const std::optional<QImage>& image() const { return image_; }

    virtual void start() {}
    virtual void stop() {}
    /// The symbol at 14 pt in the palette's text colour; nothing when the
    /// name is the current one. A name without an image leaves none.
    virtual void setSymbol(const std::string& name);

    /// Width from the text and the image; the bar gives the height.
    QSize sizeHint() const override;
    virtual double intrinsicWidth() const;

protected:
    Toolkit& toolkit() const { return toolkit_; }
    const Palette& look() const { return toolkit_.palette; }
    /// An image of the item's own making in place of a symbol; relayouts.
    void setImage(std::optional<QImage> image);
    virtual void drawBackground(Canvas& c, bool hovered, bool open, const Rect& rect);
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    Toolkit& toolkit_;
    bool isOpen_ = false;
    std::optional<std::string> symbolName_;
    std::optional<QImage> image_;
    QString text_;
};

} // namespace dovrane::ui
