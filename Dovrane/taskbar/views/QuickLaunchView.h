#pragma once

// The Quick Launch strip: a small icon button per path of the taskbar
// setting (apps, documents or folders) in 24-pt slots, with a separator at
// its right edge. A click opens the item; a right click on a button offers
// Open, Show in Finder and removal from the list. The bar keeps `paths`
// equal to the setting; an unchanged list keeps its buttons.
//
// Unflipped drawing. Main thread only.

#include "taskbar/Bar.h"
#include "taskbar/views/IconButton.h"
#include "ui/Toolkit.h"

#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class QuickLaunchView : public QWidget {
    Q_OBJECT

public:
    QuickLaunchView(ui::Toolkit& toolkit, QuickLaunchActions& actions, QWidget* parent = nullptr);

    /// A press a button let through to the bar (the bar closes its
    /// pop-ups).
    std::function<void()> onPressOnBar;

    const std::vector<std::string>& paths() const { return paths_; }
    /// Makes the buttons anew when the list differs.
    void setPaths(const std::vector<std::string>& paths);
    /// The buttons of these paths take their icons again.
    void refreshIcons(const std::set<std::string>& paths);
    /// The buttons of the first paths, as many as the bar can show.
    const std::vector<IconButton*>& buttons() const { return buttons_; }

    static constexpr double slot = 24;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutButtons();
    void addButton(const std::string& path);

    ui::Toolkit& toolkit_;
    QuickLaunchActions& actions_;
    std::vector<IconButton*> buttons_;
    std::vector<std::string> paths_;
};

} // namespace dovrane::taskbar
