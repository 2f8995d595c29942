/*
 * Lays out and shows the Alt+Tab panel: a tinted background under a grid of window tiles. show()
 * runs layout(), which matches tiles to windows by number and places them by switcherLayout(),
 * then centres the panel. Tiles of windows that went are wiped and kept as spares for new windows,
 * and refillSoon() tops the spares up in small batches. warm() and warmIcons() do the slow first
 * work ahead of a showing. Pictures arrive later through setThumbnail().
 */
#include "switcher/views/SwitcherPanel.h"

#include "switcher/views/ThumbnailImage.h"
#include "taskbar/views/BarView.h"
#include "ui/FlyoutControls.h"
#include "ui/Palettes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>
#include <unordered_map>

namespace dovrane::switcher {

namespace {

constexpr double panelRadius = 20;

/// The side the tiles' app icons are drawn at, at most (the placeholder's).
constexpr double tileIconSide = 96;

} // namespace

void SwitcherTint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = toolkit_.palette.bar;
    // Fully opaque when the system asks for less transparency.
    fill.setAlphaF(toolkit_.desktop.reduceTransparency() ? 1.0f : 0.78f);
    const QRectF bounds = rect();
    QPainterPath path;
    path.addRoundedRect(bounds, panelRadius, panelRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(ui::style::whiteHairline(), 1));
    p.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so the path moves in by half to keep the line inside
    // the bounds. The radius shrinks by the same half, so the corners stay parallel to the fill's.
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius - 0.5, panelRadius - 0.5);
}

SwitcherLayout switcherLayout(int count, Size room) {
    SwitcherLayout l;
    // The height is 17% of the room, held between 110 and 230. A room 1000 high gives 170 and a
    // width of 272; one 600 high gives 102, raised to 110.
    l.thumbHeight = std::min(230.0, std::max(110.0, std::round(0.17 * room.height)));
    l.thumbWidth = std::round(1.6 * l.thumbHeight);
    l.grid = switcherGrid(count, {l.thumbWidth, l.thumbHeight},
                          {SwitcherTileView::chromeWidth, SwitcherTileView::chromeHeight},
                          SwitcherPanel::gap,
                          {0.9 * room.width - 2 * SwitcherPanel::margin,
                           0.9 * room.height - 2 * SwitcherPanel::margin},
                          SwitcherPanel::minScale);
    const double scale = l.grid.scale;
    l.tileWidth = std::round(scale * l.thumbWidth) + SwitcherTileView::chromeWidth;
    l.tileHeight = std::round(scale * l.thumbHeight) + SwitcherTileView::chromeHeight;
    const double stepX = l.tileWidth + SwitcherPanel::gap;
    const double stepY = l.tileHeight + SwitcherPanel::gap;
    const int columns = l.grid.columns;
    // Each step includes a gap, so the one after the last column comes off. With no columns this
    // is negative, which the size below clamps to 0.
    const double gridWidth = columns * stepX - SwitcherPanel::gap;
    for (int i = 0; i < count; ++i) {
        const int row = columns >= 2 ? i / columns : i;
        const int col = columns >= 2 ? i % columns : 0;
        // With 7 tiles in 5 columns, row 1 holds min(5, 7 - 5) = 2. It is 3 steps narrower than a
        // full row, so its tiles move right by 1.5 steps.
        const int inRow = std::min(columns, count - row * columns);
        // A short last row is centred under the full ones.
        const double x =
            std::round(col * stepX + (gridWidth - (inRow * stepX - SwitcherPanel::gap)) / 2 +
                       SwitcherPanel::margin);
        l.frames.push_back({x, row * stepY + SwitcherPanel::margin, l.tileWidth, l.tileHeight});
    }
    l.size = {std::max(0.0, gridWidth) + 2 * SwitcherPanel::margin,
              std::max(0.0, l.grid.rows * stepY - SwitcherPanel::gap) + 2 * SwitcherPanel::margin};
    return l;
}

// Qt stacks later siblings on top, so the tint has to be made before the grid to lie under the
// tiles.
SwitcherPanel::SwitcherPanel(ui::Toolkit& toolkit)
    : ui::Panel(toolkit)
    , tint_(new SwitcherTint(toolkit, this))
    , grid_(new ui::FlippedView(this)) {
    setLevel(ui::level::popUpMenu);
    setWindowTitle("Switcher");
}

SwitcherTileView::Model SwitcherPanel::tileModel(const SwitcherTile& tile) {
    return {tile.id, QString::fromStdString(tile.title),
            taskbar::BarView::iconImage(tile.icon, tileIconSide),
            tile.status ? std::optional(QString::fromStdString(*tile.status)) : std::nullopt};
}

// Puts the panel up far off screen for one turn of the event loop, so that its first ordering
// front is not left to the first real showing.
void SwitcherPanel::warm() {
    if (isOnScreen())
        return;
    warming_ = true;
    setFrame({-30000, -30000, 64, 64});
    orderFront();
    // Made while nothing waits for them, so that a first Alt+Tab over many
    // windows only fills them in.
    while (spares_.size() < spareTiles)
        spares_.push_back(makeSpare());
    QPointer<SwitcherPanel> self(this);
    desktop().after(0, [self] {
        // show() clears warming_ when it comes first, so this late call cannot take down a panel
        // that is in real use.
        if (self && self->warming_) {
            self->warming_ = false;
            self->ui::Panel::orderOut();
        }
    });
}

// Uses the same side as tileModel(), so that both ask for the same picture.
void SwitcherPanel::warmIcons(const std::vector<SwitcherTile>& tiles) {
    // The bar's icon cache keeps what is drawn here for the showing.
    for (const SwitcherTile& tile : tiles)
        taskbar::BarView::iconImage(tile.icon, tileIconSide);
}

void SwitcherPanel::show(const std::vector<SwitcherTile>& tiles, int selected, const Rect& screen) {
    // A panel still warming counts as on screen. Unless it is taken down first, the test below
    // would skip both the pointer's position and the ordering front.
    if (warming_) {
        warming_ = false;
        ui::Panel::orderOut();
    }
    // The layout sets the panel's size, which the centring needs. On a screen 1600 wide starting
    // at 0, a panel 1000 wide gets its left edge at 300.
    layout(tiles, selected, screen.size);
    const Size size = frame().size;
    setFrameOrigin(
        {std::round(screen.midX() - size.width / 2), std::round(screen.midY() - size.height / 2)});
    if (!isOnScreen()) {
        // Recorded only when the panel comes up, not when it is shown again with other tiles;
        // hovered() compares against it.
        appearedAt_ = desktop().pointer();
        orderFront();
    }
}

// Runs in two passes: the first claims tiles for windows that are still there, the second fills
// the places left null. Windows without a tile must wait until the tiles of those that went are
// retired.
void SwitcherPanel::layout(const std::vector<SwitcherTile>& models, int selected, Size room) {
    // Tiles are kept by window: a reused tile keeps its picture.
    std::unordered_map<std::uint32_t, SwitcherTileView*> existing;
    for (SwitcherTileView* tile : tiles_)
        existing.emplace(tile->model().id, tile);
    std::vector<SwitcherTileView*> next(models.size(), nullptr);
    std::map<std::uint32_t, SwitcherTile> sources;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const SwitcherTile& source = models[i];
        if (const auto it = existing.find(source.id); it != existing.end()) {
            next[i] = it->second;
            existing.erase(it);
            const auto old = sources_.find(source.id);
            // An unchanged window skips the new model and the icon lookup that goes with it.
            if (old == sources_.end() || !(old->second == source))
                next[i]->setModel(tileModel(source));
        }
        sources.emplace(source.id, source);
    }
    // The tiles of windows that went first, so that new windows take them
    // rather than the spares made ahead.
    for (auto& [id, gone] : existing)
        retire(gone);
    for (std::size_t i = 0; i < models.size(); ++i)
        if (!next[i])
            next[i] = takeSpare(tileModel(models[i]));
    tiles_ = std::move(next);
    sources_ = std::move(sources);
    refillSoon();

    const SwitcherLayout l = switcherLayout(static_cast<int>(tiles_.size()), room);
    QPointer<SwitcherPanel> self(this);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        SwitcherTileView* tile = tiles_[i];
        const Rect& f = l.frames[i];
        tile->setGeometry(int(f.minX()), int(f.minY()), int(f.width()), int(f.height()));
        // A selection outside the list, such as -1, marks no tile.
        const bool mark = static_cast<int>(i) == selected;
        if (tile->isSelected != mark) {
            tile->isSelected = mark;
            tile->update();
        }
        const int index = static_cast<int>(i);
        // Set anew at each layout, because a reused tile may have moved to another index and the
        // handler holds the index, not the window.
        tile->onHover = [self, index] {
            if (self)
                self->hovered(index);
        };
        tile->onClick = [self, index] {
            if (self)
                self->onClick(index);
        };
        tile->show();
    }
    grid_->setGeometry(0, 0, int(l.size.width), int(l.size.height));
    tint_->setGeometry(0, 0, int(l.size.width), int(l.size.height));
    setContentSize(l.size);
}

// The tile comes without handlers, selection or place; layout() sets those. With no spares left a
// new tile is made on the spot.
SwitcherTileView* SwitcherPanel::takeSpare(SwitcherTileView::Model model) {
    if (spares_.empty())
        return new SwitcherTileView(look(), std::move(model), grid_);
    SwitcherTileView* tile = spares_.back();
    spares_.pop_back();
    tile->setModel(std::move(model));
    return tile;
}

SwitcherTileView* SwitcherPanel::makeSpare() {
    // The grid is the parent and owns the tile, as it does the tiles in use.
    auto* tile = new SwitcherTileView(look(), {}, grid_);
    tile->hide();
    // Polished as a first showing would, so that showing it only fills it in.
    tile->ensurePolished();
    return tile;
}

void SwitcherPanel::retire(SwitcherTileView* tile) {
    if (spares_.size() >= spareTiles) {
        delete tile;
        return;
    }
    // Nothing of the window that went may show on it again, nor be read out.
    tile->hide();
    tile->setModel({});
    // A new model leaves the picture in place, which is what reused tiles rely on, so it has to be
    // cleared on its own.
    tile->thumbnail.reset();
    tile->isSelected = false;
    tile->setHovered(false);
    // The old handlers carry an index from the last layout, which may belong to another window by
    // now.
    tile->onHover = [] {};
    tile->onExit = [] {};
    tile->onClick = [] {};
    spares_.push_back(tile);
}

void SwitcherPanel::refillSoon() {
    // At most one refill waits at a time, and the chain ends once the spares are full.
    if (refilling_ || spares_.size() >= spareTiles)
        return;
    refilling_ = true;
    QPointer<SwitcherPanel> self(this);
    desktop().after(0, [self] {
        if (!self)
            return;
        // A few per turn of the loop, so that a key press waiting behind
        // the refill is answered at once.
        self->refilling_ = false;
        for (std::size_t made = 0; made < refillBatch && self->spares_.size() < spareTiles; ++made)
            self->spares_.push_back(self->makeSpare());
        self->refillSoon();
    });
}

// Only tiles whose mark changes are repainted, so moving the selection by one redraws two tiles.
void SwitcherPanel::select(int selected) {
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const bool mark = static_cast<int>(i) == selected;
        if (tiles_[i]->isSelected != mark) {
            tiles_[i]->isSelected = mark;
            tiles_[i]->update();
        }
    }
}

void SwitcherPanel::hovered(int index) {
    // A pointer that has not moved since the panel came up selects nothing.
    if (desktop().pointer() == appearedAt_)
        return;
    onHover(index);
}

// Searches the tiles in use, not the spares, so a picture that comes after its window went is
// dropped and cannot appear on a wiped tile.
void SwitcherPanel::setThumbnail(const Image& image, std::uint32_t id) {
    for (SwitcherTileView* tile : tiles_)
        if (tile->model().id == id) {
            tile->thumbnail = qImageOf(image);
            tile->update();
            return;
        }
}

} // namespace dovrane::switcher
