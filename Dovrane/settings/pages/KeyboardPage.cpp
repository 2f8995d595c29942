/*
 * Turns the settings record into the Keyboard page and the user's clicks back into writes to that
 * record. ruleGroups works out the list from the settings, the search text and the open groups
 * without touching a widget; rebuildRules then matches that result against the rows made so far.
 * Switches, the picker and the rule editor write through keyboardWrites, and the closures given to
 * follow read the settings afresh instead of holding copies. Search text and open groups are not
 * settings, so setQuery and toggleGroup call rebuildRules themselves.
 */
#include "settings/pages/KeyboardPage.h"

#include "DovraneKit/Product.h"
#include "DovraneKit/RuleDraft.h"
#include "DovraneKit/Text.h"
#include "DovraneKit/WindowsDefaults.h"
#include "keyboard/views/RuleRows.h"
#include "prefs/ModuleBinding.h"
#include "settings/pages/AppExceptionsView.h"
#include "settings/pages/FinderExtrasRows.h"
#include "settings/pages/KarabinerImportView.h"
#include "settings/pages/PageControls.h"
#include "settings/pages/RuleEditorView.h"
#include "settings/pages/Sheet.h"
#include "ui/FormFields.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cassert>

namespace dovrane::settings {

// Leaves the group's own switch out of account: a rule in a switched-off group can still count as
// on here, and ruleGroups deals with the group separately.
bool ruleIsOn(const KeyboardPrefs& keyboard, const ListedRule& listed) {
    if (!listed.builtIn)
        return listed.rule.enabled;
    return keyboard.pcStyle() && std::ranges::find(keyboard.disabledRules, listed.rule.id) ==
                                     keyboard.disabledRules.end();
}

// Counts over the whole group but lists only the matches: with 6 rules of which 4 are on, and a
// query matching 2, `of` is 6, `on` is 4 and `shown` holds 2.
std::vector<RuleGroupState> ruleGroups(const KeyboardPrefs& keyboard, std::string_view query,
                                       const std::set<KeyGroup>& expanded,
                                       const keyboard::AppNames& names) {
    // A query of nothing but spaces and tabs is no search, so it does not force the groups open.
    const bool searching = !text::trimmedSpacesAndTabs(query).empty();
    std::vector<ListedRule> all;
    for (const KeyRule& rule : WindowsDefaults::rules())
        all.push_back({rule, true});
    for (const KeyRule& rule : keyboard.userRules)
        all.push_back({rule, false});

    std::vector<RuleGroupState> groups;
    for (KeyGroup group : allCases<KeyGroup>()) {
        RuleGroupState state;
        state.group = group;
        int on = 0;
        for (const ListedRule& listed : all) {
            if (listed.rule.shownGroup() != group)
                continue;
            // Counted before the match is tested, which keeps the totals steady while the person
            // types.
            ++state.of;
            on += ruleIsOn(keyboard, listed) ? 1 : 0;
            // Built-in rules are matched by their PC key names under either layout; a user's rule
            // follows the current layout. rebuildRules makes the same choice for the names it
            // draws, so the two must stay in step.
            const bool pcNames = keyboard.pcStyle() || listed.builtIn;
            if (keyboard::ruleMatches(listed.rule, query, pcNames, names))
                state.shown.push_back(listed);
        }
        // Has to come before the clearing below: here an empty list means that nothing matched,
        // later it may only mean that the group is closed.
        if (state.shown.empty())
            continue;
        state.groupOn =
            std::ranges::find(keyboard.disabledGroups, group) == keyboard.disabledGroups.end();
        // Left empty for a switched-off group, which tells "group off" apart from "0 rules on".
        if (state.groupOn)
            state.on = on;
        // The groups whose switch is disabled without the PC-style layout; a group not named here
        // keeps its switch under either layout.
        const bool builtInGroup = group == KeyGroup::ctrlAsCmd || group == KeyGroup::window ||
                                  group == KeyGroup::text || group == KeyGroup::finder ||
                                  group == KeyGroup::system;
        state.switchDisabled = !keyboard.pcStyle() && builtInGroup;
        // A search opens each group that has a match without changing the person's own set of open
        // groups, so clearing the search brings the earlier state back.
        state.expanded = searching || expanded.contains(group);
        if (!state.expanded)
            state.shown.clear();
        // The Finder rows are not rules and cannot match a query, so they stay out of search
        // results.
        state.finderRows = state.expanded && group == KeyGroup::finder && !searching;
        groups.push_back(std::move(state));
    }
    return groups;
}

KeyboardStatus keyboardPageStatus(const Prefs& prefs, const KeyboardServices& services) {
    return keyboardStatus(services.trusted(), prefs.paused, services.running(),
                          services.needsApproval(), services.helperTrusted());
}

std::string statusLineText(KeyboardStatus status) {
    switch (status) {
    case KeyboardStatus::dovraneNeedsAccessibility:
        return Product::name() + " needs Accessibility";
    case KeyboardStatus::paused:
        return "Paused. Resume it in General.";
    case KeyboardStatus::starting:
        return "Starting…";
    case KeyboardStatus::needsApproval:
        return Product::name() + " Keys needs your OK in Login Items";
    case KeyboardStatus::needsAccessibility:
        return Product::name() + " Keys needs Accessibility";
    case KeyboardStatus::running:
        return "Running";
    }
    // Reached only by a value outside the cases above. The switch has no default, which lets the
    // compiler warn when a new status is not handled.
    return {};
}

namespace keyboardWrites {

// Clears the custom swaps on every call, even when the layout given is the one already set.
// usePCStyleSwaps relies on that to drop them while the layout stays PC-style.
void setLayout(prefs::PrefsAccess& prefs, KeyboardLayout layout) {
    prefs.modify([layout](Prefs& p) { p.keyboard.layout = layout; });
    prefs.modify([](Prefs& p) { p.keyboard.customSwaps.clear(); });
}

void usePCStyleSwaps(prefs::PrefsAccess& prefs) {
    setLayout(prefs, KeyboardLayout::pcStyle);
}

void setGroupOn(prefs::PrefsAccess& prefs, KeyGroup group, bool on) {
    // Erased first in both directions, so switching a group off twice still leaves one entry, and
    // switching it on removes any duplicates.
    prefs.modify([group](Prefs& p) { std::erase(p.keyboard.disabledGroups, group); });
    if (!on)
        prefs.modify([group](Prefs& p) { p.keyboard.disabledGroups.push_back(group); });
}

void setRuleOn(prefs::PrefsAccess& prefs, const ListedRule& listed, bool on) {
    const std::string& id = listed.rule.id;
    // A built-in rule has no stored record of its own, so its state is kept as an id in
    // disabledRules; a user's rule carries its own flag.
    if (listed.builtIn) {
        prefs.modify([&id](Prefs& p) { std::erase(p.keyboard.disabledRules, id); });
        if (!on)
            prefs.modify([&id](Prefs& p) { p.keyboard.disabledRules.push_back(id); });
        return;
    }
    auto& rules = prefs.prefs().keyboard.userRules;
    // The row holds a copy of the rule, which may have left the settings since. The search inside
    // modify dereferences its result unchecked and depends on this test.
    if (std::ranges::none_of(rules, [&id](const KeyRule& r) { return r.id == id; }))
        return; // gone meanwhile
    prefs.modify([&id, on](Prefs& p) {
        auto& mine = p.keyboard.userRules;
        std::ranges::find_if(mine, [&id](const KeyRule& r) { return r.id == id; })->enabled = on;
    });
}

void deleteRule(prefs::PrefsAccess& prefs, const KeyRule& rule) {
    // Its id stays in disabledRules and the per-app exceptions.
    prefs.modify([&rule](Prefs& p) {
        // Matches by id, not by content, so a rule edited since its row was made is still removed.
        std::erase_if(p.keyboard.userRules, [&rule](const KeyRule& r) { return r.id == rule.id; });
    });
}

// Since an unknown id is appended, saving a rule that was deleted while its editor was open brings
// it back at the end of the list.
void saveRule(prefs::PrefsAccess& prefs, const KeyRule& rule) {
    prefs.modify([&rule](Prefs& p) {
        auto& rules = p.keyboard.userRules;
        const auto it =
            std::ranges::find_if(rules, [&rule](const KeyRule& r) { return r.id == rule.id; });
        if (it != rules.end())
            *it = rule;
        else
            rules.push_back(rule);
    });
}

} // namespace keyboardWrites

namespace {

/// The status line: a dot of the state's colour, its text, and "Fix…"
/// where the setup window can help. Accessibility reads it as one element.
class StatusLine : public QWidget {
public:
    StatusLine(const ui::Palette& palette, std::function<void()> fix, QWidget* parent = nullptr)
        : QWidget(parent)
        , palette_(palette) {
        auto* row = new QHBoxLayout(this);
        // The left margin of 26 leaves room for the dot, which paintEvent draws from x = 12 to 20,
        // with a gap of 6 before the text.
        row->setContentsMargins(10 + 16, 4, 10, 8);
        row->setSpacing(8);
        text_ = ui::formLabel(palette, "", 12, false, this);
        row->addWidget(text_, 1);
        fix_ = new ui::Button(palette, "Fix…", this);
        fix_->onClick = std::move(fix);
        row->addWidget(fix_, 0, Qt::AlignVCenter);
    }
    void show(KeyboardStatus status) {
        status_ = status;
        const std::string text = statusLineText(status);
        text_->setText(QString::fromStdString(text));
        // The text is repeated as the widget's own accessible name because the dot is only painted
        // and has no element to carry the state.
        setAccessibleName(QString::fromStdString(text));
        fix_->setVisible(status == KeyboardStatus::dovraneNeedsAccessibility ||
                         status == KeyboardStatus::needsApproval ||
                         status == KeyboardStatus::needsAccessibility);
        // The dot depends on status_ alone, so a repaint is asked for here and not left to the
        // label's change.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Grey stands for paused and starting; any state that is neither of these nor running gets
        // the warning colour.
        QColor dot = palette_.window.secondaryLabel;
        if (status_ == KeyboardStatus::running)
            dot = palette_.window.running;
        else if (status_ != KeyboardStatus::paused && status_ != KeyboardStatus::starting)
            dot = palette_.window.warning;
        p.setBrush(dot);
        // Half the dot's height of 8 is taken from the text's centre, so the dot stays level with
        // the label whatever the row's height.
        p.drawEllipse(QRectF(12, text_->geometry().center().y() - 4, 8, 8));
    }

private:
    const ui::Palette& palette_;
    QLabel* text_;
    ui::Button* fix_;
    KeyboardStatus status_ = KeyboardStatus::starting;
};

} // namespace

KeyboardPage::KeyboardPage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs)
    , services_(services)
    , keyboard_(*services.keyboard) {
    assert(services.keyboard && "the Keyboard page needs its services");
    names_ = services.workspace.appNames();
    // The handler runs until the answer of observe is released, so that answer has to be held for
    // as long as the page wants its status line to follow the module.
    keep(keyboard_.observe([this] { refresh(); }));

    // 1. Header, switch and status.
    ui::FormSection& top = addSection();
    ui::Switch* master = masterSwitch(look(), "Windows keyboard");
    const ui::Binding<bool> moduleOn = prefs::moduleBinding(prefs_, Module::keyboard);
    // Wraps the module's plain setter: the setting is written first, then the setup window is
    // opened if the helper still lacks trust. Switching off never opens it.
    master->bind(bindings_, {moduleOn.get, [this, set = moduleOn.set](const bool& on) {
                                 set(on);
                                 // Switched on while the helper is not trusted
                                 // (it never is at once): the setup window helps.
                                 if (on && !keyboard_.helperTrusted())
                                     services_.showSetup();
                             }});
    top.add(new PageHeader(look(), SettingsTab::keyboard, "Windows keyboard",
                           "PC keys and shortcuts: Ctrl+C, Win+E, Alt+F4 and more.", master));
    auto* status = top.add(new StatusLine(look(), services.showSetup));
    follow([this, status] {
        const Prefs& p = prefs_.prefs();
        status->setVisible(p.enabled.contains(Module::keyboard));
        status->show(keyboardPageStatus(p, keyboard_));
    });

    // The sections added from here to endBlock are enabled and disabled together with the module;
    // the header and status line above stay usable, so the module can be switched on again.
    QWidget& block = beginBlock();
    follow([this, &block] { block.setEnabled(prefs_.prefs().enabled.contains(Module::keyboard)); });

    // 2. The layout.
    ui::FormSection& layout = addSection();
    // The titles are built in the order of `layouts`, because the picker shows the one list and
    // its binding chooses from the other.
    const auto cases = allCases<KeyboardLayout>();
    const std::vector<KeyboardLayout> layouts(cases.begin(), cases.end());
    std::vector<std::string> titles;
    for (KeyboardLayout each : layouts)
        titles.emplace_back(title(each));
    auto* picker = new ui::Picker(toolkit, "Key layout", titles);
    picker->bind(bindings_, ui::pickerBinding<KeyboardLayout>(
                                layouts, {[this] { return prefs_.prefs().keyboard.layout; },
                                          [this](const KeyboardLayout& to) {
                                              keyboardWrites::setLayout(prefs_, to);
                                          }}));
    layout.add(new ui::FormRow(look(), "Key layout", std::nullopt, picker));
    ui::FormRow* swaps =
        buttonRow(layout, "Modifier keys", "Swapped as in your Karabiner profile.",
                  "Use PC-style swaps", [this] { keyboardWrites::usePCStyleSwaps(prefs_); });
    // The button's own write empties customSwaps, so using it makes this row go away.
    follow([this, swaps] { swaps->setVisible(!prefs_.prefs().keyboard.customSwaps.empty()); });

    // 3. The rules.
    ui::FormSection& rules = addSection(
        std::nullopt,
        "The Windows shortcuts need the PC-style key layout; your own rules work with either.");
    auto* tools = new QWidget;
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(10, 8, 10, 4 + 4);
    toolRow->setSpacing(8);
    auto* search = new ui::SearchField(look(), "Search shortcuts", "Search shortcuts", tools);
    search->onChange = [this](const std::string& text) { setQuery(text); };
    toolRow->addWidget(search, 1);
    auto* importButton = new ui::Button(look(), "Import from Karabiner…", tools);
    importButton->onClick = [this] { openImport(); };
    toolRow->addWidget(importButton);
    auto* add = new ui::Button(look(), "Add Rule…", tools);
    add->onClick = [this] { editDraft(RuleDraft::newDraft()); };
    toolRow->addWidget(add);
    rules.add(tools);
    rules_ = rules.add(new QWidget);
    // rebuildRules casts the layout of rules_ to QVBoxLayout without a check, so this type must
    // not change on its own.
    auto* list = new QVBoxLayout(rules_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QWidget* footer = nullptr;
    // The footer's label is found by the opening words of its text. They must match the string
    // given to addSection above; without a match `footer` stays null and its visibility is left
    // alone.
    for (QLabel* label : rules.findChildren<QLabel*>())
        if (label->text().startsWith("The Windows shortcuts"))
            footer = label;
    follow([this, footer] {
        if (footer)
            footer->setVisible(!prefs_.prefs().keyboard.pcStyle());
        rebuildRules();
    });

    // 4. The per-app exceptions.
    ui::FormSection& perApp =
        addSection("Per-app", "Turn the Windows keyboard off in one app, or only some of its "
                              "shortcuts.");
    auto* exceptions = perApp.add(new AppExceptionsSection(
        toolkit, prefs_, services.workspace,
        [this](std::unique_ptr<Sheet> sheet) { present(std::move(sheet)); }));
    follow([exceptions] { exceptions->refresh(); });
    endBlock();
}

KeyboardPage::~KeyboardPage() = default;

// An ended sheet can still be held for a while, until it is dropped or replaced; callers see it as
// gone from the moment it ends.
Sheet* KeyboardPage::sheet() const {
    return sheet_ && !sheet_->ended() ? sheet_.get() : nullptr;
}

void KeyboardPage::setQuery(const std::string& query) {
    query_ = query;
    rebuildRules();
}

void KeyboardPage::toggleGroup(KeyGroup group) {
    // erase returns how many entries it removed: 1 means the group was open and is now closed, 0
    // means it was closed and has to be opened.
    if (!expanded_.erase(group))
        expanded_.insert(group);
    rebuildRules();
}

// The editor gets the layout as it is at this moment, while its save callback goes to the settings
// only when a rule is handed back.
void KeyboardPage::editDraft(const RuleDraft& draft) {
    present(
        makeRuleEditor(toolkit_, services_.workspace, draft, prefs_.prefs().keyboard.pcStyle(),
                       [this](const KeyRule& rule) { keyboardWrites::saveRule(prefs_, rule); }));
}

void KeyboardPage::openImport() {
    present(makeKarabinerImport(toolkit_, prefs_, keyboard_, services_.workspace));
}

// Takes ownership in every case: when another sheet is up, the new one is destroyed on return
// without being shown.
void KeyboardPage::present(std::unique_ptr<Sheet> sheet) {
    if (this->sheet())
        return; // one sheet at a time
    // Here sheet_ can only be one that has ended. It is handed to Qt for deletion later, since its
    // own code may still be running.
    if (sheet_)
        sheet_.release()->deleteLater();
    sheet_ = std::move(sheet);
    Sheet* shown = sheet_.get();
    // Set before the sheet is presented, so that no ending is missed. The pointer is compared
    // because sheet_ may hold a newer sheet by the time this runs.
    shown->onEnd = [this, shown] {
        // Dropped once the button that ended it has returned.
        if (sheet_.get() == shown)
            sheet_.release()->deleteLater();
    };
    shown->present(*this);
}

/// One row of the list and what it was made from.
struct KeyboardPage::Row {
    // Becomes null by itself when Qt deletes the widget, and place then makes the row again.
    QPointer<QWidget> view;
    /// The row's inputs, compared to tell whether it still shows them.
    keyboard::RuleGroupRow::Model header;
    ListedRule rule;
    // `enabled` is whether the row can be used at all, `on` is where its switch stands; a rule can
    // be on in a row that is greyed out.
    bool pcNames = false, on = false, enabled = true;
};

// Works in two passes: first each wanted row is found in rows_ or made, then the layout is
// refilled only if the sequence of widgets differs from shown_.
void KeyboardPage::rebuildRules() {
    const KeyboardPrefs& keyboard = prefs_.prefs().keyboard;
    const std::vector<RuleGroupState> groups = ruleGroups(keyboard, query_, expanded_, names_);
    auto* list = static_cast<QVBoxLayout*>(rules_->layout());
    std::vector<QWidget*> wanted;

    // A row whose inputs changed is made again; the old one goes once the
    // click that changed it has returned.
    auto place = [&](const std::string& key, Row fresh, const std::function<QWidget*()>& make) {
        // The first use of a key inserts a null entry, which counts as changed and leads to a new
        // row.
        std::unique_ptr<Row>& kept = rows_[key];
        const bool same = kept && kept->view && kept->header == fresh.header &&
                          kept->rule == fresh.rule && kept->pcNames == fresh.pcNames &&
                          kept->on == fresh.on && kept->enabled == fresh.enabled;
        if (!same) {
            if (kept && kept->view) {
                kept->view->hide();
                kept->view->deleteLater();
            }
            // `make` runs before place returns, so it may capture locals by reference. The
            // callbacks it gives to the widgets live on and must capture by value.
            fresh.view = make();
            kept = std::make_unique<Row>(std::move(fresh));
        }
        wanted.push_back(kept->view);
    };

    for (const RuleGroupState& state : groups) {
        const KeyGroup group = state.group;
        const keyboard::RuleGroupRow::Model header{
            state.group, state.on, state.of, state.expanded, state.switchDisabled, state.groupOn};
        // Keys start with the kind of row, so that a group, a built-in rule and a user's rule with
        // the same id never share an entry in rows_.
        place("group " + std::string(rawValue(group)), Row{{}, header, {}, false, false, true},
              [&] {
                  return new keyboard::RuleGroupRow(
                      toolkit_, header,
                      [this, group](bool on) { keyboardWrites::setGroupOn(prefs_, group, on); },
                      [this, group] { toggleGroup(group); }, rules_);
              });
        // Greys the rules' rows whenever their group's switch is off or cannot be used.
        const bool rowsOn = !state.switchDisabled && state.groupOn;
        for (const ListedRule& listed : state.shown) {
            Row fresh{
                {},    {}, listed, keyboard.pcStyle() || listed.builtIn, ruleIsOn(keyboard, listed),
                rowsOn};
            const std::string key = (listed.builtIn ? "built-in " : "rule ") + listed.rule.id;
            place(key, fresh, [&] {
                std::function<void()> edit, remove;
                // For a built-in rule both functions stay empty: it comes from a fixed table and
                // can only be switched on or off.
                if (!listed.builtIn) {
                    edit = [this, rule = listed.rule] { editDraft(RuleDraft(rule)); };
                    remove = [this, rule = listed.rule] {
                        keyboardWrites::deleteRule(prefs_, rule);
                    };
                }
                auto* row = new keyboard::RuleRow(
                    toolkit_, listed.rule, fresh.pcNames, fresh.on,
                    [this, listed](bool on) { keyboardWrites::setRuleOn(prefs_, listed, on); },
                    edit, remove, names_, rules_);
                row->setEnabled(rowsOn);
                return row;
            });
        }
        if (state.finderRows) {
            // Asked of macOS once, when the rows first show.
            if (!finder_ && keyboard_.finder)
                finder_ = std::make_unique<FinderRowsState>(keyboard_.finder());
            // An empty Row equals itself on each rebuild, so these rows are made once and kept;
            // later changes reach them through `show`.
            place("finder rows", Row{}, [&] {
                auto* rows = new FinderExtrasRows(toolkit_.palette, rules_);
                // Indented under the group's title as the rules' rows are.
                rows->setContentsMargins(22, 0, 0, 0);
                if (finder_) {
                    // The handler is kept by finder_ and may be called after the widget is gone,
                    // hence the guarded pointer.
                    const auto show = [this, rows = QPointer<FinderExtrasRows>(rows)] {
                        if (!rows)
                            return;
                        rows->setNewMenu(finder_->newMenu());
                        rows->setExtensions(finder_->extensions());
                    };
                    show();
                    finder_->onChange(show);
                    // Reads the state back right after the write, so the switch shows what the
                    // change came to and not merely what was clicked.
                    rows->onNewMenu = [this, show](bool on) {
                        finder_->setNewMenu(on);
                        show();
                    };
                    rows->onExtensions = [this](bool on) { finder_->setExtensions(on); };
                }
                return rows;
            });
        }
    }

    // A keystroke that matches the same rules changes nothing on screen:
    // the list is not laid out again.
    if (std::ranges::equal(wanted, shown_, {}, {}, &QPointer<QWidget>::data))
        return;
    // The list in its new order; rows not wanted now stay, hidden, for
    // the next search. Showing a row in a list on screen lays the list and
    // the page out at once: a few rows are shown one by one, more while the
    // list is hidden, which lays it out once when it shows again (and
    // shows every row of it again).
    std::vector<QWidget*> appearing;
    // isHidden tells whether the row itself is hidden or was never shown; isVisible would also be
    // false for rows whose page is off screen.
    for (QWidget* row : wanted)
        if (row->isHidden())
            appearing.push_back(row);
    // With 4 rows to show the list stays up; with 5 it is hidden for the rest of the work.
    const bool many = appearing.size() > 4;
    if (many)
        rules_->hide();
    const std::set<QWidget*> keep(wanted.begin(), wanted.end());
    // Entries may be null by now, as rows that were replaced are deleted by Qt after an earlier
    // rebuild.
    for (const QPointer<QWidget>& row : shown_)
        if (row && !keep.contains(row.data()))
            row->hide();
    // Deletes only the layout's items. The widgets remain children of rules_ and can be added
    // again below.
    while (QLayoutItem* item = list->takeAt(0))
        delete item;
    for (QWidget* row : wanted)
        list->addWidget(row);
    // Shown only after being added to the layout, so that no row appears at a stale position.
    for (QWidget* row : appearing)
        row->show();
    shown_.assign(wanted.begin(), wanted.end());
    if (many)
        rules_->show();
}

} // namespace dovrane::settings
