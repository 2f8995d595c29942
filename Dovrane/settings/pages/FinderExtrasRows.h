#pragma once

// The Keyboard page's two Finder rows, and nothing else: the page gives
// them their group and heading. Each row is a switch labelled with a title
// and a note under it, drawn as every other switch row of the pages. The
// rows keep no state of their own: the page shows what
// `settings::FinderExtras` read from macOS, hands each click to it and then
// shows what it reads back.
//
// Main thread only.

#include "ui/Palettes.h"

#include <QWidget>
#include <functional>

namespace dovrane::ui {
class Switch;
}

namespace dovrane::settings {

class FinderExtrasRows : public QWidget {
    Q_OBJECT

public:
    explicit FinderExtrasRows(const ui::Palette& palette, QWidget* parent = nullptr);

    /// Show a state without calling back.
    void setNewMenu(bool on);
    void setExtensions(bool on);
    bool newMenu() const;
    bool extensions() const;

    /// The user switched "Right-click New › Text Document".
    std::function<void(bool)> onNewMenu = [](bool) {};
    /// The user switched "Show file extensions".
    std::function<void(bool)> onExtensions = [](bool) {};

private:
    ui::Switch* newMenu_;
    ui::Switch* extensions_;
};

} // namespace dovrane::settings
