/*
 * Edits the exceptions that switch shortcuts off in single apps. The functions in appExceptions
 * hold the logic and keep no state; the widgets change the settings record only through them. The
 * section lists one row per app, and edit() builds that app's sheet and hands it to the presenter.
 * In the sheet a switch changes the record, and the observer set up there runs redraw(), which
 * reads everything again. The section itself observes nothing: its rows appear and change only
 * when refresh() is called.
 */
#include "settings/pages/AppExceptionsView.h"

#include "DovraneKit/WindowsDefaults.h"
#include "keyboard/views/RuleRows.h"
#include "settings/pages/AppListEditor.h"
#include "settings/pages/Sheet.h"
#include "ui/Form.h"
#include "ui/FormControls.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace dovrane::settings {

namespace appExceptions {

// allOff is looked at first; the list of rules stays stored beside it but has no say. With allOff
// set and three disabled rules the text is "All shortcuts off"; once allOff is cleared it is "3
// shortcuts off".
std::string summary(const AppKeyOverride& exception) {
    if (exception.allOff)
        return "All shortcuts off";
    const std::size_t n = exception.disabledRules.size();
    if (n == 0)
        return "Nothing off";
    return std::to_string(n) + " shortcut" + (n == 1 ? "" : "s") + " off";
}

// Sorts pairs of name and identifier, then hands back the identifiers alone. Only the names are
// compared and the sort is stable, so two apps of the same name keep the order appOverrides gives
// them.
std::vector<std::string> listedApps(const KeyboardPrefs& keyboard,
                                    const keyboard::AppNames& names) {
    std::vector<std::pair<std::string, std::string>> byName;
    for (const auto& [app, exception] : keyboard.appOverrides)
        byName.emplace_back(keyboard::appNameOf(app, names), app);
    // UTF-8 bytes compare in code-point order.
    std::ranges::stable_sort(byName, {}, &std::pair<std::string, std::string>::first);
    std::vector<std::string> apps;
    for (auto& [name, app] : byName)
        apps.push_back(std::move(app));
    return apps;
}

AppKeyOverride current(const KeyboardPrefs& keyboard, const std::string& app) {
    const auto it = keyboard.appOverrides.find(app);
    return it == keyboard.appOverrides.end() ? AppKeyOverride{} : it->second;
}

std::vector<KeyRule> rulesHere(const Prefs& prefs) {
    std::vector<KeyRule> rules =
        effectiveRules(prefs.keyboard, prefs.windows, {}, std::nullopt, false);
    std::erase_if(rules, [](const KeyRule& rule) { return rule.isWindowsModuleKey(); });
    return rules;
}

void add(prefs::PrefsAccess& prefs, const std::string& app) {
    // Without this check the assignment below would turn an exception such as {false, {"a"}} into
    // {true, {}}, and the choice of "a" would be gone.
    if (prefs.prefs().keyboard.appOverrides.contains(app))
        return;
    prefs.modify([&app](Prefs& p) { p.keyboard.appOverrides[app] = {true, {}}; });
}

void setAllOff(prefs::PrefsAccess& prefs, const std::string& app, bool allOff) {
    // operator[] makes the exception when the app has none. disabledRules is not touched, so
    // switching everything off and back again returns to the earlier choice of rules.
    prefs.modify([&app, allOff](Prefs& p) { p.keyboard.appOverrides[app].allOff = allOff; });
}

void setRuleOn(prefs::PrefsAccess& prefs, const std::string& app, const std::string& ruleID,
               bool on) {
    prefs.modify([&](Prefs& p) {
        AppKeyOverride exception = current(p.keyboard, app);
        // Erasing first, whichever way the switch goes, keeps the id in the list at most once.
        // From {"a", "b"}, switching "a" off gives {"b", "a"}, switching it on gives {"b"}.
        std::erase(exception.disabledRules, ruleID);
        if (!on)
            exception.disabledRules.push_back(ruleID);
        p.keyboard.appOverrides[app] = std::move(exception);
    });
}

void remove(prefs::PrefsAccess& prefs, const std::string& app) {
    prefs.modify([&app](Prefs& p) { p.keyboard.appOverrides.erase(app); });
}

void done(prefs::PrefsAccess& prefs, const std::string& app) {
    // Equality with a default exception is the test: {false, {}} goes, {false, {"a"}} stays, and
    // so does an app just added, as its allOff is set. An app without an exception passes too, but
    // there is nothing to erase.
    if (current(prefs.prefs().keyboard, app) == AppKeyOverride{})
        remove(prefs, app);
}

} // namespace appExceptions

namespace {

/// One app's row: icon, name, summary, chevron; a click anywhere opens it.
class ExceptionRow : public ui::Control, public ui::Accessible {
public:
    ExceptionRow(const ui::Palette& palette, const Workspace& workspace, const std::string& app,
                 const std::string& name, const std::string& summary, QWidget* parent)
        : Control(Release::whenInside, parent)
        , name_(name)
        , summary_(summary) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(10);
        row->addWidget(new AppIcon(palette, workspace, app, 20, this));
        row->addWidget(ui::formLabel(palette, name, 13, false, this), 1);
        row->addWidget(ui::formLabel(palette, summary, 13, true, this));
        row->addWidget(ui::formLabel(palette, "›", 13, true, this));
    }
    std::string accessibleRole() const override { return "AXButton"; }
    std::string accessibleTitle() const override { return name_; }
    std::string accessibleValue() const override { return summary_; }
    void accessiblePress() override { onClick(); }

private:
    std::string name_;
    std::string summary_;
};

// Empties a holder but keeps its layout, which is not a widget, so the callers can fill it again.
// Unparenting a child also takes it out of the layout, so the new rows do not share the space with
// old ones. Deletion waits for the event loop, because the child may be the very row whose click
// or switch led here.
void clear(QWidget* holder) {
    for (QWidget* old : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
}

} // namespace

AppExceptionsSection::AppExceptionsSection(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs,
                                           Workspace& workspace, Presenter present, QWidget* parent)
    : QWidget(parent)
    , toolkit_(toolkit)
    , prefs_(prefs)
    , workspace_(workspace)
    , present_(std::move(present)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rows_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(rows_);

    auto* controls = new QWidget(this);
    auto* line = new QHBoxLayout(controls);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(8);
    auto* running = new ui::PullDown(toolkit, "Add Running App", [this] {
        std::vector<std::string> exclude;
        for (const auto& [app, exception] : prefs_.prefs().keyboard.appOverrides)
            exclude.push_back(app);
        ui::PullDown::Items items;
        // Each item has its own copy of the id, since this list of choices ends with the loop. The
        // exception is added before the sheet opens, so that the sheet finds it in the record.
        for (auto& [title, id] : runningAppChoices(workspace_.runningApps(), exclude))
            items.emplace_back(std::move(title), [this, id = id] {
                appExceptions::add(prefs_, id);
                edit(id);
            });
        return items;
    });
    line->addWidget(running);
    auto* choose = new ui::Button(toolkit.palette, "Choose from Applications…", controls);
    choose->onClick = [this] {
        const auto paths = workspace_.openPanel(appsPanel(true, "Add"));
        if (!paths)
            return;
        std::optional<std::string> last;
        // Paths without a bundle identifier are passed over. All the others are added, but only
        // one sheet opens: if A and B have identifiers and C has none, A and B are added and B's
        // sheet opens.
        for (const std::string& path : *paths)
            if (const auto id = workspace_.bundleIdentifier(path)) {
                appExceptions::add(prefs_, *id);
                last = id;
            }
        if (last)
            edit(*last);
    };
    line->addWidget(choose);
    line->addStretch(1);
    column->addWidget(controls);
}

void AppExceptionsSection::refresh() {
    clear(rows_);
    const KeyboardPrefs& keyboard = prefs_.prefs().keyboard;
    auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
    const keyboard::AppNames names = workspace_.appNames();
    for (const std::string& app : appExceptions::listedApps(keyboard, names)) {
        auto* row =
            new ExceptionRow(toolkit_.palette, workspace_, app, keyboard::appNameOf(app, names),
                             appExceptions::summary(appExceptions::current(keyboard, app)), rows_);
        row->onClick = [this, app] { edit(app); };
        rows->addWidget(row);
    }
}

void AppExceptionsSection::edit(const std::string& app) {
    present_(makeAppExceptionSheet(toolkit_, prefs_, workspace_, app));
}

namespace {

/// The sheet's face, drawn again after every change of the settings.
class ExceptionSheetBody : public QWidget {
public:
    ExceptionSheetBody(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs, const Workspace& workspace,
                       std::string app, Sheet& sheet)
        : QWidget(sheet.body())
        , toolkit_(toolkit)
        , prefs_(prefs)
        , workspace_(workspace)
        , app_(std::move(app)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        form_ = new ui::Form(toolkit.palette, this);
        column->addWidget(form_, 1);
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(16, 12, 16, 12);
        auto* removeApp = new ui::Button(toolkit.palette, "Remove App", this);
        // The record is changed first and the sheet ended last, here and in Done: nothing of this
        // body is used after sheet.end().
        removeApp->onClick = [this, &sheet] {
            appExceptions::remove(prefs_, app_);
            sheet.end();
        };
        bar->addWidget(removeApp);
        bar->addStretch(1);
        auto* finish = new ui::Button(toolkit.palette, "Done", true, this);
        finish->onClick = [this, &sheet] {
            appExceptions::done(prefs_, app_);
            sheet.end();
        };
        // Return does what Done does. This copies the handler, so it has to follow the assignment
        // above.
        sheet.onReturn = finish->onClick;
        bar->addWidget(finish);
        column->addLayout(bar);

        ui::FormSection& top = form_->addSection();
        auto* title = new QWidget;
        auto* line = new QHBoxLayout(title);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(10);
        line->addWidget(new AppIcon(toolkit.palette, workspace, app_, 32, title));
        QLabel* name =
            ui::formLabel(toolkit.palette, keyboard::appNameOf(app_, workspace.appNames()), 13);
        name->setFont(ui::systemFont(13, ui::Weight::semibold));
        line->addWidget(name, 1);
        top.add(title);
        allOff_ = new ui::Switch(toolkit.palette, "All Windows shortcuts off here");
        // This object is gone when the constructor returns. From then on redraw() keeps the switch
        // up to date through display().
        ui::Bindings once;
        allOff_->bind(
            once, {[this] { return appExceptions::current(prefs_.prefs().keyboard, app_).allOff; },
                   [this](const bool& on) { appExceptions::setAllOff(prefs_, app_, on); }});
        top.add(new ui::FormRow(toolkit.palette, "All Windows shortcuts off here", std::nullopt,
                                allOff_));
        here_ = &form_->addSection("Shortcuts here");
        list_ = here_->add(new QWidget);
        auto* rows = new QVBoxLayout(list_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // Has to follow the setting of allOff_, here_ and list_, which redraw() uses. The direct
        // call after it draws the first state without waiting for a change.
        watch_ = prefs_.observe([this] { redraw(); });
        redraw();
    }

private:
    void redraw() {
        const Prefs& prefs = prefs_.prefs();
        const AppKeyOverride exception = appExceptions::current(prefs.keyboard, app_);
        allOff_->display(exception.allOff);
        here_->setVisible(!exception.allOff);
        clear(list_);
        // The section is hidden now, so its rows are not made. disabledRules stays in the record,
        // and the rows return with the earlier choices once allOff is cleared.
        if (exception.allOff)
            return;
        auto* rows = static_cast<QVBoxLayout*>(list_->layout());
        for (const KeyRule& rule : appExceptions::rulesHere(prefs)) {
            // A rule is on unless its id is listed. An id that matches no rule here has no row:
            // with {"a", "b"} disabled and only "a" among the rules, one row is off while
            // summary() says "2 shortcuts off".
            const bool on = std::ranges::find(exception.disabledRules, rule.id) ==
                            exception.disabledRules.end();
            auto* row = new keyboard::RuleRow(
                toolkit_, rule, prefs.keyboard.pcStyle() || keyboard::isBuiltInRule(rule), on,
                [this, id = rule.id](bool to) { appExceptions::setRuleOn(prefs_, app_, id, to); },
                {}, {}, workspace_.appNames(), list_);
            row->setContentsMargins(0, 0, 0, 0);
            rows->addWidget(row);
        }
    }

    ui::Toolkit& toolkit_;
    prefs::PrefsAccess& prefs_;
    const Workspace& workspace_;
    std::string app_;
    ui::Form* form_;
    ui::Switch* allOff_;
    ui::FormSection* here_;
    QWidget* list_;
    // What observe() returned, held as long as the body. As the last member it is destroyed first,
    // before app_ and before the child widgets redraw() uses, which QWidget's destructor deletes.
    std::shared_ptr<void> watch_;
};

} // namespace

std::unique_ptr<Sheet> makeAppExceptionSheet(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs,
                                             const Workspace& workspace, const std::string& app) {
    auto sheet = std::make_unique<Sheet>(toolkit, "Per-app exception", QSize(520, 460));
    // The body's buttons keep a reference to the sheet. Returning the unique_ptr moves the pointer
    // and not the Sheet, so the reference stays valid.
    auto* body = new ExceptionSheetBody(toolkit, prefs, workspace, app, *sheet);
    auto* layout = new QVBoxLayout(sheet->body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    return sheet;
}

} // namespace dovrane::settings
