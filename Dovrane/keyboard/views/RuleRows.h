#pragma once

// The rows of the rule list: a group's header row (chevron, title, count,
// switch) and a rule's row (title over its key caps, arrow and output, the
// "…" menu with Edit and Delete while the pointer is over the row, and the
// switch). They hold no settings: every change goes out through the
// closures their owner passes in.
//
// Main thread only.

#include "DovraneKit/KeyRule.h"
#include "keyboard/views/KeyboardRules.h"
#include "ui/FormControls.h"
#include "ui/Toolkit.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace dovrane::keyboard {

/// Shows `on` in a switch of rows that are made afresh after each change,
/// and hands a person's change to `setOn`.
void bindOnce(ui::Switch& toggle, bool on, std::function<void(bool)> setOn);

/// The count beside a group's title: "· off", or "· 3 of 18 on".
std::string groupCountText(std::optional<int> on, int of);

/// A rule's keys: its shortcut's caps, "→", and its output as caps (one
/// stroke) or text, then " · " and its conditions. Accessibility reads it
/// as the rule's one-line text.
class RuleKeys : public QWidget {
    Q_OBJECT

public:
    RuleKeys(const ui::Palette& palette, const KeyRule& rule, bool pcStyle, const AppNames& names,
             QWidget* parent = nullptr);
};

class RuleGroupRow : public QWidget {
    Q_OBJECT

public:
    struct Model {
        KeyGroup group{};
        std::optional<int> on;
        int of = 0;
        bool expanded = false;
        bool switchDisabled = false;
        bool groupOn = true;
        friend bool operator==(const Model&, const Model&) = default;
    };
    RuleGroupRow(ui::Toolkit& toolkit, const Model& model, std::function<void(bool)> setOn,
                 std::function<void()> toggleExpanded, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> toggle_;
};

class RuleRow : public QWidget {
    Q_OBJECT

public:
    /// `edit` and `remove` may be empty: a built-in rule has neither, and
    /// then no menu at all.
    RuleRow(ui::Toolkit& toolkit, const KeyRule& rule, bool pcStyle, bool on,
            std::function<void(bool)> setOn, std::function<void()> edit,
            std::function<void()> remove, const AppNames& names, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* menu_ = nullptr;
};

} // namespace dovrane::keyboard
