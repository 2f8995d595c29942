/*
 * Builds the form that edits one keyboard rule and hands the finished rule back. makeRuleEditor
 * puts an EditorBody into a Sheet, and the body works on its own copy of the draft. The controls
 * write into that copy and then call redraw, which derives the texts, the visible rows, the
 * problem line and the Save button from it again. The two app lists refer straight to vectors
 * inside the same copy. Saving turns the copy into a rule, passes it to the caller's closure and
 * then ends the sheet, while Cancel and Escape just end it.
 */
#include "settings/pages/RuleEditorView.h"

#include "DovraneKit/KeyNames.h"
#include "keyboard/views/KeyRecorder.h"
#include "settings/pages/AppListEditor.h"
#include "settings/pages/Sheet.h"
#include "ui/Form.h"
#include "ui/FormControls.h"
#include "ui/FormFields.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dovrane::settings {

// Used twice by the editor: redraw shows it as the name field's placeholder, and saveAndEnd passes
// it to the draft when the rule is made. Both must keep calling this function, or the placeholder
// would promise a different title.
std::string defaultTitle(const RuleDraft& draft, bool pcStyle, const keyboard::AppNames& names) {
    if (!draft.hasShortcut)
        return "New rule";
    return draft.base.shortcut(pcStyle) + " → " + keyboard::outputText(draft.output(), names);
}

// Falls back step by step: "/Applications/Notes.app/" without an identifier loses its slash, then
// its folders, then its extension, and gives "Notes".
std::string
chosenApp(const std::string& path,
          const std::function<std::optional<std::string>(const std::string&)>& bundleID) {
    // An empty function counts as "no identifier"; calling it would throw std::bad_function_call.
    if (const auto id = bundleID ? bundleID(path) : std::nullopt)
        return *id;
    std::string name = path;
    // Trailing slashes go first, since otherwise the text after the last slash would be empty. A
    // path of nothing but slashes ends as an empty name.
    while (name.ends_with('/'))
        name.pop_back();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept.
    name = name.substr(name.rfind('/') + 1);
    // Just the last extension goes: "My.Tool.app" becomes "My.Tool". A dot in first place is no
    // extension, so ".tool" stays whole.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

namespace {

// Copies the cases into a vector in the order of allCases. Titles and bound values of a picker
// have to be in the same order, so both are best built from this.
template <class E>
std::vector<E> casesOf() {
    const auto all = allCases<E>();
    return {all.begin(), all.end()};
}

/// The remove button of a listed app: drawn "−", named "Remove" and the
/// app's name for Accessibility.
class RemoveButton : public ui::Button {
public:
    RemoveButton(const ui::Palette& palette, std::string name, QWidget* parent)
        : Button(palette, "−", parent)
        , name_(std::move(name)) {}
    // All rows draw the same "−", so this title is what tells their buttons apart.
    std::string accessibleTitle() const override { return name_; }

private:
    std::string name_;
};

/// An editable list of apps: a row per app with its remove button, "None
/// yet." when empty, and the two ways to add one. An app already listed is
/// not added again.
class AppList : public QWidget {
public:
    // Keeps a reference to `apps`, which the owner must not let go while the list is in use.
    // Adding and removing change the vector and call `changed`, but do not touch the rows; the
    // owner's closure has to call show(), as EditorBody does through redraw.
    AppList(ui::Toolkit& toolkit, Workspace& workspace, const std::string& title,
            std::vector<std::string>& apps, std::function<void()> changed, QWidget* parent)
        : QWidget(parent)
        , toolkit_(toolkit)
        , workspace_(workspace)
        , apps_(apps)
        , changed_(std::move(changed)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 4 + 6, 10, 4 + 6);
        column->setSpacing(8);
        QLabel* heading = ui::formLabel(toolkit.palette, title, 13);
        heading->setFont(ui::systemFont(13, ui::Weight::semibold));
        column->addWidget(heading);
        // The rows have a container of their own, so that show() can empty it without touching the
        // heading or the buttons.
        rows_ = new QWidget(this);
        auto* rows = new QVBoxLayout(rows_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        column->addWidget(rows_);
        auto* controls = new QHBoxLayout;
        controls->setSpacing(8);
        controls->addWidget(new ui::PullDown(toolkit, "Add Running App", [this] {
            ui::PullDown::Items items;
            // Each list's own copy of the control: named apart for Accessibility.
            for (auto& [title, id] : runningAppChoices(workspace_.runningApps(), apps_))
                items.emplace_back(std::move(title), [this, id = id] { add(id); });
            return items;
        }));
        auto* choose = new ui::Button(toolkit.palette, "Choose from Applications…", this);
        choose->onClick = [this] {
            // No answer from the panel becomes an empty list, so nothing is added. A path without
            // a bundle identifier is passed over, unlike in chosenApp, which falls back on the
            // file name.
            const auto paths = workspace_.openPanel(appsPanel(true, "Add"));
            for (const std::string& path : paths.value_or(std::vector<std::string>{}))
                if (const auto id = workspace_.bundleIdentifier(path))
                    add(*id);
        };
        controls->addWidget(choose);
        controls->addStretch(1);
        column->addLayout(controls);
        show();
    }

    // Rebuilds the rows from apps_. The name hides QWidget::show, which is not virtual: called on
    // an AppList it fills the rows and leaves the widget's visibility alone.
    void show() {
        // Old rows are detached at once, so a second rebuild does not find them again, but deleted
        // later: the rebuild may have been started by a click on a remove button inside one of
        // them, whose handler is still running.
        for (QWidget* old : rows_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
        if (apps_.empty())
            rows->addWidget(ui::formLabel(toolkit_.palette, "None yet.", 13, true, rows_));
        for (const std::string& app : apps_) {
            auto* row = new QWidget(rows_);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            const std::string name = keyboard::appNameOf(app, workspace_.appNames());
            line->addWidget(ui::formLabel(toolkit_.palette, name, 13, false, row), 1);
            auto* remove = new RemoveButton(toolkit_.palette, "Remove " + name, row);
            // `app` is captured by value. The loop's reference points into apps_, whose elements
            // move when one is erased.
            remove->onClick = [this, app] {
                std::erase(apps_, app);
                changed_();
            };
            line->addWidget(remove);
            rows->addWidget(row);
        }
    }

private:
    // A duplicate returns before changed_, so it causes no redraw either.
    void add(const std::string& id) {
        if (std::ranges::find(apps_, id) != apps_.end())
            return;
        apps_.push_back(id);
        changed_();
    }

    ui::Toolkit& toolkit_;
    Workspace& workspace_;
    // The owner's vector itself, not a copy: edits here need no copying back.
    std::vector<std::string>& apps_;
    std::function<void()> changed_;
    QWidget* rows_;
};

// The sheet's content and the owner of the working copy. The constructor makes all the controls
// first and calls redraw last, because redraw uses nearly every widget pointer below.
class EditorBody : public QWidget {
public:
    EditorBody(ui::Toolkit& toolkit, Workspace& workspace, const RuleDraft& draft, bool pcStyle,
               std::function<void(const KeyRule&)> save, Sheet& sheet)
        : QWidget(sheet.body())
        , toolkit_(toolkit)
        , workspace_(workspace)
        , draft_(draft)
        , pcStyle_(pcStyle)
        , save_(std::move(save))
        , sheet_(sheet) {
        const ui::Palette& look = toolkit.palette;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* form = new ui::Form(look, this);
        column->addWidget(form, 1);

        // The trigger.
        ui::FormSection& trigger = form->addSection();
        name_ = new ui::TextField(look, "Name");
        // Bound through once_, which redraw does not refresh. With bindings_, a change in another
        // control would put the draft's title back over a name still being typed.
        name_->bind(once_, {[this] { return draft_.base.title; },
                            [this](const std::string& text) {
                                draft_.base.title = text;
                                redraw();
                            }});
        trigger.add(new ui::FormRow(look, "Name", std::nullopt, name_));
        shortcut_ = new keyboard::KeyRecorder(toolkit, "Shortcut", "Change",
                                              [this](std::uint16_t code, Mods mods) {
                                                  draft_.record({code, mods});
                                                  redraw();
                                              });
        trigger.add(new ui::FormRow(look, "Shortcut", std::nullopt, shortcut_));
        // These titles are written by hand and must follow the order of allCases<OptionalMods>, as
        // nothing but the position ties a title to its value.
        auto* optional =
            new ui::Picker(toolkit, "Other modifiers held",
                           {"Don’t match", "Shift passes through", "All pass through"});
        optional->bind(bindings_,
                       ui::pickerBinding<OptionalMods>(casesOf<OptionalMods>(),
                                                       {[this] { return draft_.base.optional; },
                                                        [this](const OptionalMods& to) {
                                                            draft_.base.optional = to;
                                                            redraw();
                                                        }}));
        trigger.add(new ui::FormRow(look, "Other modifiers held", std::nullopt, optional));

        // The effect.
        ui::FormSection& effect = form->addSection();
        std::vector<std::string> kinds;
        for (RuleDraft::Kind kind : casesOf<RuleDraft::Kind>())
            kinds.emplace_back(rawValue(kind));
        auto* does = new ui::Picker(toolkit, "Does", kinds);
        does->bind(bindings_, ui::pickerBinding<RuleDraft::Kind>(
                                  casesOf<RuleDraft::Kind>(), {[this] { return draft_.kind; },
                                                               [this](const RuleDraft::Kind& to) {
                                                                   draft_.kind = to;
                                                                   redraw();
                                                               }}));
        effect.add(new ui::FormRow(look, "Does", std::nullopt, does));
        // Each recording appends a stroke, so the draft gathers a sequence. Single strokes cannot
        // be taken back; "Clear Keys" empties the whole sequence.
        keys_ = new keyboard::KeyRecorder(toolkit, "Keys", "Add Key",
                                          [this](std::uint16_t code, Mods mods) {
                                              // Sides kept: the keys are sent as recorded.
                                              draft_.strokes.push_back({code, mods});
                                              redraw();
                                          });
        keysRow_ = effect.add(new ui::FormRow(look, "Keys", std::nullopt, keys_));
        clearRow_ = effect.add(new ui::FormRow(look, "", std::nullopt, [this, &look] {
            auto* clear = new ui::Button(look, "Clear Keys");
            clear->onClick = [this] {
                draft_.strokes.clear();
                redraw();
            };
            return clear;
        }()));
        auto* app = new QWidget;
        auto* appLine = new QHBoxLayout(app);
        appLine->setContentsMargins(0, 0, 0, 0);
        appLine->setSpacing(8);
        appName_ = ui::formLabel(look, "", 13, true, app);
        appName_->setWordWrap(false);
        appLine->addWidget(appName_);
        auto* choose = new ui::Button(look, "Choose…", app);
        choose->onClick = [this] {
            // A dismissed panel or an empty answer keeps the app chosen before.
            const auto paths = workspace_.openPanel(appsPanel(false, "Choose"));
            if (!paths || paths->empty())
                return;
            draft_.app = chosenApp(paths->front(), [this](const std::string& path) {
                return workspace_.bundleIdentifier(path);
            });
            redraw();
        };
        appLine->addWidget(choose);
        appRow_ = effect.add(new ui::FormRow(look, "App", std::nullopt, app));
        // The text is put in once, and from then on goes from the area to the draft. redraw does
        // not write it back, so typing is left undisturbed.
        command_ = new ui::TextArea(look, "Command");
        command_->setMinimumWidth(260);
        command_->display(draft_.command);
        command_->onEdit = [this](const std::string& text) {
            draft_.command = text;
            redraw();
        };
        commandRow_ = effect.add(new ui::FormRow(look, "Command", std::nullopt, command_));
        // Listed by hand rather than through casesOf, so a new KeyAction has to be added here to
        // be offered. Titles and binding both come from this vector and stay in step.
        const std::vector<KeyAction> actions{KeyAction::lockScreen, KeyAction::showDesktop,
                                             KeyAction::menuBar};
        std::vector<std::string> actionTitles;
        for (KeyAction action : actions)
            actionTitles.emplace_back(title(action));
        auto* action = new ui::Picker(toolkit, "Action", actionTitles);
        action->bind(bindings_,
                     ui::pickerBinding<KeyAction>(actions, {[this] { return draft_.action; },
                                                            [this](const KeyAction& to) {
                                                                draft_.action = to;
                                                                redraw();
                                                            }}));
        actionRow_ = effect.add(new ui::FormRow(look, "Action", std::nullopt, action));
        std::vector<std::string> windowTitles;
        for (WindowAction each : casesOf<WindowAction>())
            windowTitles.emplace_back(title(each));
        // Titled "Action" like the picker above; redraw shows at most one of the two rows, as they
        // belong to different kinds.
        auto* window = new ui::Picker(toolkit, "Action", windowTitles);
        window->bind(bindings_, ui::pickerBinding<WindowAction>(casesOf<WindowAction>(),
                                                                {[this] { return draft_.window; },
                                                                 [this](const WindowAction& to) {
                                                                     draft_.window = to;
                                                                     redraw();
                                                                 }}));
        windowRow_ = effect.add(new ui::FormRow(look, "Action", std::nullopt, window));

        // The apps.
        ui::FormSection& apps = form->addSection();
        // Both lists get vectors of draft_, not of the constructor's parameter, which is why
        // saving finds their edits in the draft.
        onlyIn_ = apps.add(new AppList(
            toolkit, workspace, "Only in (none: every app)", draft_.onlyIn, [this] { redraw(); },
            nullptr));
        notIn_ = apps.add(new AppList(
            toolkit, workspace, "Not in", draft_.notIn, [this] { redraw(); }, nullptr));

        // The bottom bar.
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(16, 12, 16, 12);
        bar->setSpacing(8);
        problem_ = ui::formLabel(look, "", 12, true, this);
        bar->addWidget(problem_, 1);
        auto* cancel = new ui::Button(look, "Cancel", this);
        cancel->onClick = [this] { sheet_.end(); };
        bar->addWidget(cancel);
        saveButton_ = new ui::Button(look, "Save", true, this);
        saveButton_->onClick = [this] { saveAndEnd(); };
        bar->addWidget(saveButton_);
        column->addLayout(bar);
        // A copy of Cancel's closure, so Escape and Cancel do the same.
        sheet.onEscape = cancel->onClick;
        // Return does not go through the button, so the closure checks for itself that Save is
        // enabled.
        sheet.onReturn = [this] {
            if (saveButton_->isEnabled())
                saveAndEnd();
        };
        redraw();
    }

private:
    void saveAndEnd() {
        // Stops a second click or Return from saving twice, and a draft with a problem from being
        // saved by whatever route.
        if (saved_ || draft_.problem(pcStyle_))
            return;
        // Set before save_ runs, so that a call coming back in from the closure is turned away.
        saved_ = true;
        // A name typed and not yet finished (Save clicked straight from the
        // field) is the name.
        draft_.base.title = name_->text();
        const KeyRule rule = draft_.rule(defaultTitle(draft_, pcStyle_, workspace_.appNames()));
        // Saving comes before end(), because end() runs onEnd, which lets the page drop the sheet.
        save_(rule);
        sheet_.end();
    }

    // Brings the whole form in line with draft_. Call it after every change to the draft; it sets
    // everything afresh and needs no knowledge of what changed.
    void redraw() {
        const keyboard::AppNames names = workspace_.appNames();
        name_->setPlaceholderText(QString::fromStdString(defaultTitle(draft_, pcStyle_, names)));
        shortcut_->setText(draft_.hasShortcut ? std::optional(draft_.base.shortcut(pcStyle_))
                                              : std::nullopt);
        // Stays empty when there are no strokes, so the recorder is told "nothing recorded" rather
        // than given an empty text. Two strokes are joined as "first, second".
        std::optional<std::string> strokes;
        if (!draft_.strokes.empty()) {
            std::string text;
            for (const KeyStroke& stroke : draft_.strokes)
                text += (text.empty() ? "" : ", ") + KeyNames::text(stroke);
            strokes = text;
        }
        keys_->setText(strokes);
        // Shows the rows of the chosen kind. Changing the kind hides the other rows but leaves
        // their values in the draft, so switching back brings them up again.
        const RuleDraft::Kind kind = draft_.kind;
        keysRow_->setVisible(kind == RuleDraft::Kind::keys);
        clearRow_->setVisible(kind == RuleDraft::Kind::keys && !draft_.strokes.empty());
        appRow_->setVisible(kind == RuleDraft::Kind::app);
        appName_->setText(QString::fromStdString(
            draft_.app.empty() ? "None" : keyboard::appNameOf(draft_.app, names)));
        commandRow_->setVisible(kind == RuleDraft::Kind::shell);
        actionRow_->setVisible(kind == RuleDraft::Kind::builtin);
        windowRow_->setVisible(kind == RuleDraft::Kind::window);
        onlyIn_->show();
        notIn_->show();
        const std::optional<std::string> problem = draft_.problem(pcStyle_);
        // A fresh draft shows no problem line, though it cannot be saved yet.
        problem_->setText(QString::fromStdString(problem && draft_.hasShortcut ? *problem : ""));
        // Depends on the problem itself, not on the line shown: without a shortcut the line is
        // blank, yet Save stays disabled.
        saveButton_->setEnabled(!problem);
        // Lets the pickers read the draft again.
        bindings_.refresh();
    }

    ui::Toolkit& toolkit_;
    Workspace& workspace_;
    RuleDraft draft_;
    bool pcStyle_;
    std::function<void(const KeyRule&)> save_;
    Sheet& sheet_;
    bool saved_ = false;
    // Refreshed by each redraw, whereas once_ is left out on purpose for the name field.
    ui::Bindings bindings_;
    ui::Bindings once_;
    ui::TextField* name_;
    keyboard::KeyRecorder* shortcut_;
    keyboard::KeyRecorder* keys_;
    QWidget* keysRow_;
    QWidget* clearRow_;
    QWidget* appRow_;
    QLabel* appName_;
    ui::TextArea* command_;
    QWidget* commandRow_;
    QWidget* actionRow_;
    QWidget* windowRow_;
    AppList* onlyIn_;
    AppList* notIn_;
    QLabel* problem_;
    ui::Button* saveButton_;
};

} // namespace

// The sheet comes back filled but not yet on screen: the caller has to present it and keep the
// pointer, since dropping it destroys the sheet. The toolkit and the workspace are held by
// reference and must outlive it.
std::unique_ptr<Sheet> makeRuleEditor(ui::Toolkit& toolkit, Workspace& workspace,
                                      const RuleDraft& draft, bool pcStyle,
                                      std::function<void(const KeyRule&)> save) {
    auto sheet = std::make_unique<Sheet>(toolkit, "Rule", QSize(480, 600));
    // The body may keep a reference to the sheet, because handing on the unique_ptr does not move
    // the Sheet itself.
    auto* body = new EditorBody(toolkit, workspace, draft, pcStyle, std::move(save), *sheet);
    auto* layout = new QVBoxLayout(sheet->body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    return sheet;
}

} // namespace dovrane::settings
