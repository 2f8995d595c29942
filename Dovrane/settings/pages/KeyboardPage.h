#pragma once

// The Keyboard page: the Windows keyboard's switch and status, the key
// layout, the rule list in its groups with search, switches, edit and
// delete, the rule editor and Karabiner import sheets, the Finder rows in
// the Finder group, and the per-app exceptions. The page keeps only its
// view state (search text, open groups, the sheet that is up); every change
// is one assignment of the whole settings record, which tells the helper.
//
// Main thread only.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/KeyboardPrefs.h"
#include "DovraneKit/SetupSteps.h"
#include "keyboard/views/KeyboardRules.h"
#include "settings/pages/KeyboardServices.h"
#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dovrane {
struct RuleDraft;
}

namespace dovrane::settings {

/// One rule of the list, and whether it is a built-in Windows shortcut
/// (listed from the built-in table, not from the user's rules).
struct ListedRule {
    KeyRule rule;
    bool builtIn = false;
    friend bool operator==(const ListedRule&, const ListedRule&) = default;
};

/// One group of the rule list as the page shows it.
struct RuleGroupState {
    KeyGroup group{};
    /// Rules on, none when the whole group is switched off; both counts are
    /// of the whole group, whatever the search.
    std::optional<int> on;
    int of = 0;
    bool expanded = false;
    bool switchDisabled = false;
    bool groupOn = true;
    /// The group's rules that match the search, listed while expanded.
    std::vector<ListedRule> shown;
    /// The Finder rows follow the rules.
    bool finderRows = false;
    friend bool operator==(const RuleGroupState&, const RuleGroupState&) = default;
};

/// Whether a rule counts as on: a built-in one needs the PC-style layout and
/// not to be switched off; any other is its own `enabled`.
bool ruleIsOn(const KeyboardPrefs& keyboard, const ListedRule& listed);

/// The rule list: the built-in rules then the user's, in the groups of
/// `KeyGroup` order, each group left out when no rule of it matches.
std::vector<RuleGroupState> ruleGroups(const KeyboardPrefs& keyboard, std::string_view query,
                                       const std::set<KeyGroup>& expanded,
                                       const keyboard::AppNames& names);

/// The status line's state, the first that applies winning.
KeyboardStatus keyboardPageStatus(const Prefs& prefs, const KeyboardServices& services);
/// The status line's text.
std::string statusLineText(KeyboardStatus status);

/// The page's writes, each one or two assignments of the record.
namespace keyboardWrites {
void setLayout(prefs::PrefsAccess& prefs, KeyboardLayout layout);
void usePCStyleSwaps(prefs::PrefsAccess& prefs);
void setGroupOn(prefs::PrefsAccess& prefs, KeyGroup group, bool on);
void setRuleOn(prefs::PrefsAccess& prefs, const ListedRule& listed, bool on);
void deleteRule(prefs::PrefsAccess& prefs, const KeyRule& rule);
/// Replaces the first user rule with the same id, else appends.
void saveRule(prefs::PrefsAccess& prefs, const KeyRule& rule);
} // namespace keyboardWrites

class RuleEditorView;
class KarabinerImportView;
class AppExceptionsSection;
class Sheet;

class KeyboardPage : public Page {
    Q_OBJECT

public:
    KeyboardPage(ui::Toolkit& toolkit, const PageServices& services);
    ~KeyboardPage() override;

    void setQuery(const std::string& query);
    void toggleGroup(KeyGroup group);
    /// Opens the rule editor on a draft.
    void editDraft(const RuleDraft& draft);
    void openImport();

    /// The sheet that is up, if any.
    Sheet* sheet() const;

private:
    void rebuildRules();
    void present(std::unique_ptr<Sheet> sheet);

    const PageServices& services_;
    const KeyboardServices& keyboard_;
    keyboard::AppNames names_;
    std::string query_;
    std::set<KeyGroup> expanded_{KeyGroup::window};
    QWidget* rules_ = nullptr;
    /// The rows made so far, by what they show: a search or a group opened
    /// again shows the same rows without making them anew.
    struct Row;
    std::map<std::string, std::unique_ptr<Row>> rows_;
    /// The rows in the list now, in order.
    std::vector<QPointer<QWidget>> shown_;
    std::unique_ptr<FinderRowsState> finder_;
    std::unique_ptr<Sheet> sheet_;
};

} // namespace dovrane::settings
