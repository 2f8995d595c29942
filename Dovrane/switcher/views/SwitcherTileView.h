#pragma once

// One window as a tile: its thumbnail (or, without one, a faint placeholder
// with the app's icon), a small badge for a minimised or hidden window, the
// title underneath, and a selection or hover background. It reports hover,
// exit and click to its owner and holds no logic of its own. The switcher's
// panel lays out one per window of an Alt+Tab session; the taskbar's
// preview flyout uses it too, with room kept at the right of the title for
// its close button.
//
// Unflipped coordinates (y up). Main thread only.

#include "ui/Palettes.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace dovrane::switcher {

class SwitcherTileView : public QWidget {
    Q_OBJECT

public:
    struct Model {
        /// The window number.
        std::uint32_t id = 0;
        QString title;
        std::optional<QImage> icon;
        /// "Minimised", "Hidden" or none.
        std::optional<QString> status;
        friend bool operator==(const Model&, const Model&) = default;
    };

    /// `palette` is the toolkit's, read as the tile paints.
    SwitcherTileView(const ui::Palette& palette, Model model, QWidget* parent = nullptr);

    const Model& model() const { return model_; }
    /// Redraws and renames the tile for accessibility.
    void setModel(Model model);
    /// Set by the owner, which asks for the redraw.
    std::optional<QImage> thumbnail;
    bool isSelected = false;
    bool isHovered() const { return hovered_; }
    /// Shows the tile's subviews while hovered and redraws.
    void setHovered(bool hovered);
    /// Points kept free at the right end of the title line.
    double labelTrailing = 0;

    std::function<void()> onHover = [] {};
    std::function<void()> onExit = [] {};
    std::function<void()> onClick = [] {};

    /// The title, with ", " and the status when there is one.
    QString accessibilityText() const;
    void accessibilityPress() { onClick(); }

    static constexpr double chromeWidth = 16;
    static constexpr double chromeHeight = 44;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const ui::Palette& palette_;
    Model model_;
    bool hovered_ = false;
};

} // namespace dovrane::switcher
