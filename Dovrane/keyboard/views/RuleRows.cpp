/*
 * Builds each row once, in its constructor, as a horizontal layout over values passed in; nothing
 * here changes a row's texts afterwards. Input flows outwards through closures: a switch reports
 * through bindOnce, the chevron and a click on the group's header share toggle_, and the "…" menu
 * makes its items from the edit and remove closures. RuleRow puts a RuleKeys under its title and
 * keeps its menu's pointer just to show and hide the dots as the pointer enters and leaves.
 */
#include "keyboard/views/RuleRows.h"

#include "DovraneKit/KeyNames.h"
#include "keyboard/views/Keycap.h"
#include "ui/Form.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace dovrane::keyboard {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

/// The chevron that opens and closes a group, turned down while open.
class Chevron : public ui::Control, public ui::Accessible {
public:
    Chevron(const ui::Palette& palette, std::string title, bool expanded, QWidget* parent)
        : Control(Release::whenInside, parent)
        , palette_(palette)
        , title_(std::move(title))
        , expanded_(expanded) {
        setFixedSize(14, 14);
    }
    std::string accessibleRole() const override { return "AXButton"; }
    std::string accessibleTitle() const override {
        // Names what a press will do, not the present state: an open group reads "Hide" and its
        // title.
        return (expanded_ ? "Hide " : "Show ") + title_;
    }
    // Goes through onClick, which RuleGroupRow sets, so an accessibility press ends in the same
    // toggle_ as the row's own click.
    void accessiblePress() override { onClick(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the middle of the 14 × 14 view first, so that the rotation turns the
        // chevron in place. Its tip at (2, 0) points right; a turn of 90° takes it to (0, 2),
        // which is down, as y grows downwards.
        p.translate(7, 7);
        if (expanded_)
            p.rotate(90);
        p.setPen(
            QPen(palette_.window.secondaryLabel, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(-2, -4), QPointF(2, 0), QPointF(-2, 4)}));
    }

private:
    const ui::Palette& palette_;
    std::string title_;
    bool expanded_;
};

/// The row's "…" menu: invisible until the pointer is over the row, yet in
/// its place and pressable all the time.
class MoreMenu : public ui::PullDown {
public:
    MoreMenu(ui::Toolkit& toolkit, const std::string& ruleTitle, std::function<Items()> items,
             QWidget* parent)
        : PullDown(toolkit, "…", std::move(items), parent)
        , palette_(toolkit.palette)
        , title_("More for " + ruleTitle) {
        setFixedSize(22, 22);
    }
    std::string accessibleTitle() const override { return title_; }
    void setShown(bool shown) {
        shown_ = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Skips only the painting. Hiding the widget instead would take it out of the layout and
        // shift its neighbours at each hover.
        if (!shown_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette_.window.secondaryLabel);
        // Three dots centred at x = 6, 11 and 16, halfway down the 22 × 22 view.
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(11 + 5 * i, 11), 1.5, 1.5);
    }

private:
    const ui::Palette& palette_;
    std::string title_;
    bool shown_ = false;
};

QWidget* capsOf(const ui::Palette& palette, const std::vector<std::string>& keys, QWidget* parent) {
    return new Keycaps(palette, keys, parent);
}

} // namespace

void bindOnce(ui::Switch& toggle, bool on, std::function<void(bool)> setOn) {
    // The rows are made afresh after every change of the settings, so the
    // value is pushed once; the write is the row's last act.
    ui::Bindings once;
    // The getter answers with its own copy of `on`, so it keeps giving the starting value even
    // after setOn has run. setOn must not be empty, as calling an empty std::function throws.
    toggle.bind(once,
                {[on] { return on; }, [setOn = std::move(setOn)](const bool& to) { setOn(to); }});
}

// No value and zero read differently: nullopt gives "· off", while 0 of 18 gives "· 0 of 18 on".
std::string groupCountText(std::optional<int> on, int of) {
    if (!on)
        return "· off";
    return "· " + std::to_string(*on) + " of " + std::to_string(of) + " on";
}

RuleKeys::RuleKeys(const ui::Palette& palette, const KeyRule& rule, bool pcStyle,
                   const AppNames& names, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(capsOf(palette, rule.shortcutKeys(pcStyle), this));
    QLabel* arrow = ui::formLabel(palette, "→", 11, true, this);
    // A label that may wrap makes the row's height depend on its width,
    // which every list of rows then asks again for each row at each layout.
    arrow->setWordWrap(false);
    arrow->setContentsMargins(2, 0, 2, 0);
    row->addWidget(arrow);
    // get_if answers null for an alternative the variant does not hold, so at most one of these
    // pointers is set. A single key or a list of exactly one stroke becomes caps; an empty list, a
    // longer one or another kind of output becomes text.
    const KeyRule::Key* key = std::get_if<KeyRule::Key>(&rule.to);
    const KeyRule::Keys* keys = std::get_if<KeyRule::Keys>(&rule.to);
    if (key)
        row->addWidget(capsOf(palette, KeyNames::keys({key->code, key->mods}), this));
    else if (keys && keys->strokes.size() == 1)
        row->addWidget(capsOf(palette, KeyNames::keys(keys->strokes.front()), this));
    else {
        QLabel* output = ui::formLabel(palette, outputText(rule.to, names), 11, false, this);
        output->setWordWrap(false);
        row->addWidget(output);
    }
    if (const auto condition = conditionText(rule, names)) {
        QLabel* where = ui::formLabel(palette, "· " + *condition, 11, true, this);
        where->setWordWrap(false);
        // One line, cut at its end where the row is too narrow.
        where->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        where->setToolTip(qs(*condition));
        // The condition takes all the spare width here, as the stretch does in the other branch,
        // so the caps stay at the left either way.
        row->addWidget(where, 1);
    } else {
        row->addStretch(1);
    }
    setAccessibleName(qs(ruleLine(rule, pcStyle, names)));
}

RuleGroupRow::RuleGroupRow(ui::Toolkit& toolkit, const Model& model,
                           std::function<void(bool)> setOn, std::function<void()> toggleExpanded,
                           QWidget* parent)
    : QWidget(parent)
    , toggle_(std::move(toggleExpanded)) {
    const ui::Palette& palette = toolkit.palette;
    const std::string groupTitle(title(model.group));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto* chevron = new Chevron(palette, groupTitle, model.expanded, this);
    // toggleExpanded was moved from in the initialiser list, so the closure has to go through the
    // member.
    chevron->onClick = [this] { toggle_(); };
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    QLabel* name = ui::formLabel(palette, groupTitle, 13, false, this);
    name->setWordWrap(false);
    row->addWidget(name);
    QLabel* count = ui::formLabel(palette, groupCountText(model.on, model.of), 13, true, this);
    count->setWordWrap(false);
    row->addWidget(count);
    row->addStretch(1);
    auto* toggle = new ui::Switch(palette, groupTitle, this);
    bindOnce(*toggle, model.groupOn, std::move(setOn));
    // Disabling leaves the value alone: the switch is still bound to groupOn.
    toggle->setEnabled(!model.switchDisabled);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
}

// Makes the header itself clickable, beyond the small chevron. Qt sends a release to the widget
// that took the press even when the pointer has left it, so without the rect test a press dragged
// off the row would still toggle the group.
void RuleGroupRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle_();
}

RuleRow::RuleRow(ui::Toolkit& toolkit, const KeyRule& rule, bool pcStyle, bool on,
                 std::function<void(bool)> setOn, std::function<void()> edit,
                 std::function<void()> remove, const AppNames& names, QWidget* parent)
    : QWidget(parent) {
    const ui::Palette& palette = toolkit.palette;
    auto* row = new QHBoxLayout(this);
    // The extra 22 is the header's chevron (14) plus its spacing (8), which lines a rule's title
    // up with its group's title at x = 32. Change these figures together.
    row->setContentsMargins(10 + 22, 6, 10, 6);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = ui::formLabel(palette, rule.title, 13, false, this);
    name->setWordWrap(false);
    texts->addWidget(name);
    texts->addWidget(new RuleKeys(palette, rule, pcStyle, names, this));
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (edit || remove) {
        // The items closure holds copies of edit and remove, as it can run after these parameters
        // are gone. With just one of them set, the menu has that one item.
        auto* menu = new MoreMenu(
            toolkit, rule.title,
            [edit, remove] {
                ui::PullDown::Items items;
                if (edit)
                    items.emplace_back("Edit…", edit);
                if (remove)
                    items.emplace_back("Delete", remove);
                return items;
            },
            this);
        menu_ = menu;
        row->addWidget(menu, 0, Qt::AlignVCenter);
    }
    auto* toggle = new ui::Switch(palette, rule.title, this);
    bindOnce(*toggle, on, std::move(setOn));
    row->addWidget(toggle, 0, Qt::AlignVCenter);
}

void RuleRow::enterEvent(QEnterEvent* event) {
    // menu_ is a plain QWidget pointer because MoreMenu is local to this file; the cast holds as
    // long as the constructor stores nothing else there. It stays null for a row without a menu.
    if (auto* menu = static_cast<MoreMenu*>(menu_))
        menu->setShown(true);
    QWidget::enterEvent(event);
}

// Qt sends no leave event when the pointer moves from the row onto one of its children, so the
// dots stay while it is over the menu or the switch.
void RuleRow::leaveEvent(QEvent* event) {
    if (auto* menu = static_cast<MoreMenu*>(menu_))
        menu->setShown(false);
    QWidget::leaveEvent(event);
}

} // namespace dovrane::keyboard
