#pragma once

// The Keyboard page's two Finder rows, and nothing else: the page gives
// them their group and heading. Each row is a switch labelled with a title
// and a note under it. The rows keep no state of their own: the page shows
// what `settings::FinderExtras` read from macOS, hands each click to it and
// then shows what it reads back.
//
// Main thread only.

#include <QWidget>
#include <functional>

class QCheckBox;

namespace dovrane::settings {

class FinderExtrasRows : public QWidget {
    Q_OBJECT

public:
    explicit FinderExtrasRows(QWidget* parent = nullptr);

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
    QCheckBox* newMenu_;
    QCheckBox* extensions_;
};

} // namespace dovrane::settings
