#pragma once

// The face of the Alt+Tab switcher: a borderless, non-activating, rounded
// panel of the theme's bar colour, centred on the display under the
// pointer, holding a grid of window tiles in switching order with one marked
// as selected. It never takes key status (every key reaches the switcher
// through the keyboard helper) and only reports hover and clicks back to the
// switcher module, which owns it and decides what it shows.
//
// Main thread only.

#include "DovraneKit/SwitcherModel.h"
#include "switcher/Switcher.h"
#include "switcher/views/SwitcherTileView.h"
#include "ui/Panel.h"

#include <map>
#include <vector>

namespace dovrane::switcher {

/// The panel's themed colour layer.
class SwitcherTint : public QWidget {
    Q_OBJECT

public:
    SwitcherTint(ui::Toolkit& toolkit, QWidget* parent)
        : QWidget(parent)
        , toolkit_(toolkit) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Toolkit& toolkit_;
};

/// Where the tiles go for a number of tiles in a display's visible frame.
struct SwitcherLayout {
    double thumbWidth = 0;
    double thumbHeight = 0;
    SwitcherGrid grid;
    double tileWidth = 0;
    double tileHeight = 0;
    /// Tile frames in the grid's top-down coordinates, in tile order.
    std::vector<Rect> frames;
    /// The grid's, and so the panel's, size.
    Size size;
};
SwitcherLayout switcherLayout(int count, Size room);

class SwitcherPanel : public ui::Panel, public SwitcherPanelHandle {
    Q_OBJECT

public:
    explicit SwitcherPanel(ui::Toolkit& toolkit);

    const std::vector<SwitcherTileView*>& tiles() const { return tiles_; }
    bool warming() const { return warming_; }
    Point appearedAt() const { return appearedAt_; }
    QWidget& grid() const { return *grid_; }

    // SwitcherPanelHandle
    void warm() override;
    void warmIcons(const std::vector<SwitcherTile>& tiles) override;
    void show(const std::vector<SwitcherTile>& tiles, int selected, const Rect& screen) override;
    void select(int selected) override;
    void setThumbnail(const Image& image, std::uint32_t id) override;
    void orderOut() override { ui::Panel::orderOut(); }

    bool canBecomeKey() const override { return false; }

    /// The tile model of a switcher tile (its icon drawn once per app).
    static SwitcherTileView::Model tileModel(const SwitcherTile& tile);

    static constexpr double gap = 8;
    static constexpr double margin = 12;
    static constexpr double minScale = 0.5;
    /// Tiles made ahead by the warm-up, kept from earlier sessions and
    /// made again a few at a time after a showing took some, hidden and
    /// blank, so that windows never shown before do not pay for making
    /// widgets.
    static constexpr std::size_t spareTiles = 100;
    static constexpr std::size_t refillBatch = 10;
    std::size_t spares() const { return spares_.size(); }

private:
    void layout(const std::vector<SwitcherTile>& tiles, int selected, Size room);
    void hovered(int index);
    SwitcherTileView* takeSpare(SwitcherTileView::Model model);
    SwitcherTileView* makeSpare();
    void retire(SwitcherTileView* tile);
    void refillSoon();

    SwitcherTint* tint_;
    QWidget* grid_;
    std::vector<SwitcherTileView*> tiles_;
    std::vector<SwitcherTileView*> spares_;
    /// The tiles' last source, so unchanged tiles are not converted again.
    std::map<std::uint32_t, SwitcherTile> sources_;
    Point appearedAt_;
    bool warming_ = false;
    bool refilling_ = false;
};

} // namespace dovrane::switcher
