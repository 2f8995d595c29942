#pragma once

// The Start menu's panel: the search field on top, the app list under
// letter headers or search headers, and the bottom row with the user, this
// app's settings, System Settings and the power button, whose card of power
// commands lies over everything while it shows. It decides nothing: keys,
// clicks and its opening go to the menu's actions.
//
// Made by the program for each Start menu, in the look of that time. Main
// thread only.

#include "start/StartMenuPanel.h"
#include "ui/Flyout.h"
#include "ui/FlyoutControls.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <utility>
#include <vector>

namespace dovrane::start {

class SearchField;

/// The card of power commands over the Start menu's content: a click beside
/// the card, or in the card's margin, hides it.
class PowerCard : public QWidget {
    Q_OBJECT

public:
    PowerCard(const ui::Palette& palette, StartMenuActions& actions, QWidget* parent);

    ui::CardView* card() const { return card_; }
    QWidget* list() const { return list_; }
    ui::Hairline* hairline() const { return hairline_; }
    const std::vector<ui::FlyoutButton*>& entries() const { return entries_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    using LaterIcons = std::vector<std::pair<QPointer<ui::FlyoutButton>, taskbar::AppIcon>>;
    /// Gives rows below the fold their icons, a few per turn of the loop.
    void fillIcons(LaterIcons later);

    StartMenuActions& actions_;
    ui::CardView* card_;
    QWidget* list_;
    ui::Hairline* hairline_ = nullptr;
    std::vector<ui::FlyoutButton*> entries_;
};

class StartMenuFlyout final : public ui::Flyout, public StartMenuPanel {
    Q_OBJECT

public:
    StartMenuFlyout(ui::Toolkit& toolkit, StartMenuActions& actions, const StartMenuUser& user);
    ~StartMenuFlyout() override;

    SearchField* field() const { return field_; }
    QScrollArea* scroll() const { return scroll_; }
    QWidget* list() const { return list_; }
    /// The row views, in `showRows` order; "No apps match" is not one.
    const std::vector<QWidget*>& rowViews() const { return rowViews_; }
    QLabel* emptyLabel() const { return empty_; }
    ui::FlyoutButton* userButton() const { return user_; }
    ui::FlyoutButton* settingsButton() const { return settings_; }
    ui::FlyoutButton* systemSettingsButton() const { return systemSettings_; }
    ui::FlyoutButton* powerButton() const { return power_; }
    PowerCard* powerCard() const { return card_; }

    static constexpr double contentWidth = 360;
    static constexpr double contentHeight = 540;

    // StartMenuPanel
    bool isOpen() const override { return Flyout::isOpen(); }
    void toggle(const Rect& anchor) override { Flyout::toggle(anchor, true); }
    void close() override { Flyout::close(); }
    std::string text() const override;
    void clearText() override;
    void showRows(const std::vector<StartMenuRow>& rows) override;
    void selectRow(std::optional<std::size_t> row) override;
    void setPowerShown(bool shown) override;

    // Flyout
    double anchorX(const Rect& anchor) const override { return anchor.minX(); }
    void willOpen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using LaterIcons = std::vector<std::pair<QPointer<ui::FlyoutButton>, taskbar::AppIcon>>;
    /// Gives rows below the fold their icons, a few per turn of the loop.
    void fillIcons(LaterIcons later);

    StartMenuActions& actions_;
    SearchField* field_;
    QScrollArea* scroll_;
    QWidget* list_;
    std::vector<QWidget*> rowViews_;
    QLabel* empty_ = nullptr;
    std::optional<std::size_t> selected_;
    ui::FlyoutButton* user_;
    ui::FlyoutButton* settings_;
    ui::FlyoutButton* systemSettings_;
    ui::FlyoutButton* power_;
    PowerCard* card_;
};

} // namespace dovrane::start
