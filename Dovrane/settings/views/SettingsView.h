#pragma once

// The settings window's content: a sidebar of the pages beside the page of
// the selected tab, 760 × 528 pt. The selection is the owner's (the shared
// `SettingsNav`): the view shows the tab it is given and hands a picked row
// to `onSelect`. Beside the sidebar stands the page of the selected tab,
// made afresh by `makePage` whenever another tab is selected; a tab without
// a page yet shows its title alone.
//
// Main thread only.

#include "settings/SettingsTab.h"
#include "ui/Palettes.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace dovrane::settings {

class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 204;

    using PageMaker = std::function<std::unique_ptr<QWidget>(SettingsTab)>;
    /// The page's place: right of the sidebar, under the title band.
    static constexpr int pageTop = 53;

    /// `palette` is the toolkit's, read as the view paints.
    explicit SettingsView(const ui::Palette& palette, PageMaker makePage = {},
                          QWidget* parent = nullptr);

    const ui::Palette& look() const { return palette_; }

    void setTab(SettingsTab tab);
    SettingsTab tab() const { return tab_; }
    /// The page shown, none for a tab without one.
    QWidget* page() const { return page_; }
    /// A row picked in the sidebar.
    std::function<void(SettingsTab)> onSelect = [](SettingsTab) {};

    QSize sizeHint() const override { return {760, 528}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage();

    const ui::Palette& palette_;
    PageMaker makePage_;
    SettingsTab tab_ = SettingsTab::general;
    QWidget* page_ = nullptr;
};

} // namespace dovrane::settings
