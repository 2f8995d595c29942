#pragma once

// The small views every flyout's content is built from: `FlyoutButton`, the
// self-drawn row-and-button control; `CloseButton`, its round close variant;
// `FlippedView`, the top-down document of scrolling lists; `Hairline`, the
// 1-pt separator. They draw with the current palette; colours and font are
// taken when a button is made, so buttons made before a theme change keep
// the earlier look until their owner makes them again.
//
// A button clicks on release only while its press is held: leaving it with
// the button down cancels the click, even if the pointer comes back.

#include "ui/Accessible.h"
#include "ui/Control.h"
#include "ui/Theme.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <optional>

namespace dovrane::ui {

/// Accessibility presses it by its label: the tooltip, else the title.
class FlyoutButton : public Control, public Accessible {
    Q_OBJECT

public:
    /// `palette` is the toolkit's, read as the button paints.
    FlyoutButton(
        const Palette& palette, std::optional<QImage> image, const QString& title,
        std::optional<QString> tooltip = std::nullopt, std::function<void()> onClick = [] {},
        QWidget* parent = nullptr);

    std::optional<QImage> image;
    /// Size to draw the image at; none: its own size.
    std::optional<QSizeF> imageSize;
    std::optional<QImage> trailingImage;
    QColor titleColour;
    QFont font;
    double pad = 8;
    /// Room kept free at the right for a control the owner places there.
    double accessoryWidth = 0;

    const QString& title() const { return title_; }
    /// Redraws and names the button for accessibility when it changes.
    virtual void setTitle(const QString& title);
    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);
    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);

    std::string accessibleRole() const override { return "AXButton"; }
    std::string accessibleTitle() const override { return accessibleName().toStdString(); }
    void accessiblePress() override { onClick(); }

protected:
    const Palette& look() const { return palette_; }
    /// The background; `CloseButton` draws its own.
    virtual void drawBackground(Canvas& c);
    void paintEvent(QPaintEvent* event) override;

private:
    const Palette& palette_;
    QString title_;
    QString caption_;
    bool isOpen_ = false;
    bool isSelected_ = false;
};

class CloseButton : public FlyoutButton {
    Q_OBJECT

public:
    using FlyoutButton::FlyoutButton;

protected:
    void drawBackground(Canvas& c) override;
};

/// Top-down coordinates, as Qt's own are.
class FlippedView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

class Hairline : public QWidget {
    Q_OBJECT

public:
    explicit Hairline(const Palette& palette, QWidget* parent = nullptr)
        : QWidget(parent)
        , palette_(palette) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Palette& palette_;
};

} // namespace dovrane::ui
