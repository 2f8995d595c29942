#pragma once

// The Run box's panel: a flyout with the prompt, the field with its history
// button, the message under it and the buttons OK, Cancel and "Browse…",
// with the completion list as a panel of its own over or under the field.
// It decides nothing: keys, clicks and its opening and closing go to the
// box's actions.
//
// Made by the program for the box, on first use. Main thread only.

#include "start/RunBoxPanel.h"
#include "ui/Flyout.h"
#include "ui/FlyoutControls.h"

#include <QLabel>
#include <vector>

namespace dovrane::start {

class SearchField;

/// The list of completions: never key, so the field keeps the keyboard.
class CompletionList : public ui::Panel {
    Q_OBJECT

public:
    explicit CompletionList(ui::Toolkit& toolkit);
    std::function<void(const std::string&)> onPick = [](const std::string&) {};

    bool canBecomeKey() const override { return false; }
    /// Fills the list and places it over or under the field (screen space).
    void show(const std::vector<std::string>& items, bool above, const Rect& fieldRect);
    void select(std::size_t row);
    const std::vector<ui::FlyoutButton*>& rows() const { return rows_; }

    static constexpr double rowHeight = 28;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ui::FlyoutButton*> rows_;
    std::optional<std::size_t> selected_;
};

class RunBoxFlyout final : public ui::Flyout, public RunBoxPanel {
    Q_OBJECT

public:
    RunBoxFlyout(ui::Toolkit& toolkit, RunBoxActions& actions);
    ~RunBoxFlyout() override;

    SearchField* field() const { return field_; }
    QLabel* errorLabel() const { return error_; }
    CompletionList& list() { return list_; }

    // RunBoxPanel
    bool isOpen() const override { return Flyout::isOpen(); }
    void open(const StartAnchor& anchor) override;
    void close() override { Flyout::close(); }
    std::string text() const override;
    void setText(const std::string& text, bool selectAll) override;
    void setError(const std::string& error) override;
    bool listVisible() const override { return list_.isOnScreen(); }
    void showList(const std::vector<std::string>& items, bool above) override;
    void hideList() override { list_.orderOut(); }
    void selectRow(std::size_t row) override { list_.select(row); }
    void setBrowsing(bool browsing) override;

    // Flyout
    bool opensDownward() const override { return onBar_ && toolkit().barIsAtTop(); }
    double anchorX(const Rect& anchor) const override { return anchor.minX(); }
    void willOpen() override;
    void didClose() override { actions_.didClose(); }

protected:
    void didResignKey() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RunBoxActions& actions_;
    SearchField* field_;
    ui::FlyoutButton* chevron_;
    QLabel* error_;
    CompletionList list_;
    bool onBar_ = false;
};

/// The toast of a command that failed after the user moved on: a heading
/// and the reason at the Start button, gone after five seconds. Never key.
class RunToast final : public ui::Flyout {
    Q_OBJECT

public:
    explicit RunToast(ui::Toolkit& toolkit);

    bool takesKey() const override { return false; }
    bool opensDownward() const override { return onBar_ && toolkit().barIsAtTop(); }
    double anchorX(const Rect& anchor) const override { return anchor.minX(); }
    void didClose() override { ++shown_; }

    void show(const std::string& heading, const std::string& reason, const StartAnchor& anchor);
    QLabel* heading() const { return heading_; }
    QLabel* reason() const { return reason_; }

    static constexpr double hideAfter = 5.0;

private:
    void setTexts(const std::string& heading, const std::string& reason);

    QLabel* heading_;
    QLabel* reason_;
    bool onBar_ = false;
    /// Counts showings and closings: a hide timer of an earlier showing
    /// finds it moved on.
    std::uint64_t shown_ = 0;
};

} // namespace dovrane::start
