/*
 * Builds the content of the hover previews: a grid of window tiles inside a PreviewRow. fill()
 * takes a button's windows from windowsOf(), reuses tiles by window number, makes or deletes the
 * rest, then places them and sizes the panel. refreshTiles() only renews titles and icons, and
 * needs the windows to match the last fill. Pointer and click events go from the row and the tiles
 * to callbacks that the owner sets.
 */
#include "switcher/views/PreviewFlyout.h"

#include "DovraneKit/SwitcherModel.h"
#include "taskbar/views/TaskbarButtonView.h"
#include "ui/FlyoutControls.h"
#include "ui/Palettes.h"
#include "ui/Symbols.h"

#include <cmath>
#include <unordered_map>

namespace dovrane::switcher {

// A group's members come back unfiltered, so fill() checks the kind of each one itself.
// PreviewsView does not open for a button whose result is empty.
std::vector<TaskbarButton> windowsOf(const taskbar::TaskbarButtonView& button) {
    const BarItem& item = button.item();
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return group->buttons;
    const TaskbarButton& single = std::get<BarItem::Single>(item.kind).button;
    if (std::holds_alternative<TaskbarButton::Window>(single.kind))
        return {single};
    return {};
}

PreviewFlyout::PreviewFlyout(ui::Toolkit& toolkit, TileModel tileModel)
    : ui::Flyout(new PreviewRow, toolkit)
    , tileModel_(std::move(tileModel))
    , row_(static_cast<PreviewRow*>(content())) {
    QPointer<PreviewFlyout> self(this);
    // The callback is looked up through self at each event, so the owner may set it after
    // construction.
    row_->onEnter = [self] {
        if (self)
            self->onEnter();
    };
    row_->onExit = [self] {
        if (self)
            self->onExit();
    };
}

SwitcherTileView* PreviewFlyout::makeTile(SwitcherTileView::Model model) {
    auto* tile = new SwitcherTileView(look(), model, row_);
    const std::uint32_t id = model.id;
    QPointer<PreviewFlyout> self(this);
    auto close = [self, id] {
        if (self)
            self->onClose(id);
    };
    auto* button = new ui::CloseButton(look(), ui::symbolImage("xmark", 11, look().text, 2),
                                       QString(), tr("Close window"), close, tile);
    button->imageSize = QSizeF(11, 11);
    button->hide();
    tile->labelTrailing = 28;
    QPointer<SwitcherTileView> guard(tile);
    tile->onHover = [guard] {
        if (guard)
            guard->setHovered(true);
    };
    tile->onExit = [guard] {
        if (guard)
            guard->setHovered(false);
    };
    tile->onClick = [self, id] {
        if (self)
            self->onPick(id);
    };
    return tile;
}

void PreviewFlyout::fill(taskbar::TaskbarButtonView& button, double maxWidth) {
    button_ = &button;
    windows_ = windowsOf(button);
    std::unordered_map<std::uint32_t, SwitcherTileView*> existing;
    for (SwitcherTileView* tile : tiles_)
        existing.emplace(tile->model().id, tile);
    std::vector<SwitcherTileView*> next;
    for (const TaskbarButton& w : windows_) {
        if (!std::holds_alternative<TaskbarButton::Window>(w.kind))
            continue;
        SwitcherTileView::Model model = tileModel_(w);
        if (const auto it = existing.find(model.id); it != existing.end()) {
            SwitcherTileView* tile = it->second;
            // Taking a matched tile out of the map leaves only the windows that went, whose tiles
            // are deleted below.
            existing.erase(it);
            tile->setModel(std::move(model));
            // The tile may land elsewhere in the grid, so a hover from its old place must not
            // stay.
            tile->setHovered(false);
            next.push_back(tile);
        } else {
            next.push_back(makeTile(std::move(model)));
        }
    }
    for (auto& [id, gone] : existing)
        delete gone;
    tiles_ = std::move(next);

    const int count = static_cast<int>(tiles_.size());
    const SwitcherGrid grid =
        switcherGrid(count, {thumbWidth, thumbHeight},
                     {SwitcherTileView::chromeWidth, SwitcherTileView::chromeHeight}, gap,
                     {maxWidth - 2 * margin, roomHeight}, minScale);
    const Size picture{std::round(grid.scale * thumbWidth), std::round(grid.scale * thumbHeight)};
    const Size tile{picture.width + SwitcherTileView::chromeWidth,
                    picture.height + SwitcherTileView::chromeHeight};
    const Size pitch{tile.width + gap, tile.height + gap};
    for (int i = 0; i < count; ++i) {
        // With 3 columns, tile 4 goes to column 1 of row 1. Below 2 columns the tiles stack one to
        // a row, which also avoids dividing by a column count of 0.
        const int column = grid.columns < 2 ? 0 : i % grid.columns;
        const int row = grid.columns < 2 ? i : i / grid.columns;
        SwitcherTileView* view = tiles_[std::size_t(i)];
        // The row's first tiles fill its top line, left to right.
        view->setGeometry(int(column * pitch.width + margin), int(row * pitch.height + margin),
                          int(tile.width), int(tile.height));
        if (auto* close = view->findChild<ui::CloseButton*>(QString(), Qt::FindDirectChildrenOnly))
            close->setGeometry(int(tile.width - 26), int(tile.height - 8 - 20), 20, 20);
        // Qt keeps a child added to a visible parent hidden until it is shown.
        view->show();
    }
    // Each pitch includes a gap, so the last tile ends at columns * pitch - 4 + 6. The right
    // margin of 6 brings the width to columns * pitch + 8, and the height works the same way.
    resize({grid.columns * pitch.width + 8, grid.rows * pitch.height + 8});
}

// Tiles and windows pair by index, so both must hold the same windows in the same order.
// PreviewsView::refresh() compares the numbers before it calls this.
void PreviewFlyout::refreshTiles(taskbar::TaskbarButtonView& button) {
    windows_ = windowsOf(button);
    for (std::size_t i = 0; i < tiles_.size() && i < windows_.size(); ++i) {
        const SwitcherTileView::Model fresh = tileModel_(windows_[i]);
        tiles_[i]->setModel({tiles_[i]->model().id, fresh.title, fresh.icon, std::nullopt});
    }
}

} // namespace dovrane::switcher
