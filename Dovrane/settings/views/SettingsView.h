#pragma once

// The settings window's content: a sidebar of the pages beside the page of
// the selected tab, 760 × 528 pt. The selection is the owner's (the shared
// `SettingsNav`): the view shows the tab it is given and hands a picked row
// to `onSelect`. The pages come later; until then the detail shows the
// page's title alone.
//
// Main thread only.

#include "settings/SettingsTab.h"
#include "ui/Palettes.h"

#include <QWidget>
#include <functional>

namespace dovrane::app {

class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 204;

    /// `palette` is the toolkit's, read as the view paints.
    explicit SettingsView(const ui::Palette& palette, QWidget* parent = nullptr);

    const ui::Palette& look() const { return palette_; }

    void setTab(SettingsTab tab);
    SettingsTab tab() const { return tab_; }
    /// A row picked in the sidebar.
    std::function<void(SettingsTab)> onSelect = [](SettingsTab) {};

    QSize sizeHint() const override { return {760, 528}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::Palette& palette_;
    SettingsTab tab_ = SettingsTab::general;
};

} // namespace dovrane::app
