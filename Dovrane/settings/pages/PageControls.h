#pragma once

// The controls every settings page is made of, so that all pages look and
// behave alike: the tab's tile, the page header with the feature's switch,
// the note shown while the app is paused, and the names of apps as the
// pages show them.
//
// Main thread only.

#include "settings/SettingsTab.h"
#include "ui/FormControls.h"
#include "ui/Palettes.h"

#include <QWidget>
#include <string>
#include <string_view>

class QPainter;

namespace dovrane::settings {

/// An app's name on the pages: its display name with every ".app" removed,
/// not only a trailing one ("My.app Helper.app" reads "My Helper").
std::string settingsAppName(std::string_view displayName);

/// The tab's tile: its symbol in white on a rounded square of its tint
/// (General's grey, the others dark).
void drawSettingsTile(QPainter& painter, const QRectF& square, SettingsTab tab,
                      const ui::Palette& palette);

class SettingsTile : public QWidget {
    Q_OBJECT

public:
    SettingsTile(const ui::Palette& palette, SettingsTab tab, int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::Palette& palette_;
    SettingsTab tab_;
};

/// The first row of a page: the tab's tile, the title (the tab's own when
/// none is given) over the detail, which wraps as far as it needs, and the
/// accessory (the feature's switch) at the right.
class PageHeader : public QWidget {
    Q_OBJECT

public:
    PageHeader(const ui::Palette& palette, SettingsTab tab, const std::optional<std::string>& title,
               const std::string& detail, QWidget* accessory = nullptr, QWidget* parent = nullptr);
};

/// The product's name followed by " is paused. Resume it from the menu-bar
/// icon or General.", in caption size.
QWidget* pausedNote(const ui::Palette& palette);

/// The switch of a page header: its label names it for Accessibility only.
ui::Switch* masterSwitch(const ui::Palette& palette, const std::string& label);

} // namespace dovrane::settings
