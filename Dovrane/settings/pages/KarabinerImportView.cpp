/*
 * Shows what importing a Karabiner profile would change and, on request, writes it to the keyboard
 * prefs. The settings file is read once into `KarabinerImportState`, which picks a starting
 * profile and makes a preview: a merged copy of the prefs with a summary, or an error. Picking
 * another profile makes a new preview from the same bytes. Nothing is stored until Import, which
 * writes the merged copy and ends the sheet.
 */
#include "settings/pages/KarabinerImportView.h"

#include "DovraneKit/Json.h"
#include "keyboard/views/KeyboardRules.h"
#include "settings/pages/Sheet.h"
#include "ui/Form.h"
#include "ui/FormControls.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace dovrane::settings {

// Answers the name of the first profile whose "selected" is true, else the first of `profiles`,
// else an empty string. With A, B and C in the file and B and C selected, the answer is B. If B
// had no string name, the search would stop there and fall back to A, never reaching C.
std::string startingProfile(const std::optional<std::string>& data,
                            const std::vector<std::string>& profiles) {
    if (data) {
        // With exceptions turned off, bad JSON gives a discarded value. That is not an object, so
        // it ends in the fallback, as does a file whose root is an array.
        const nlohmann::json file = nlohmann::json::parse(*data, nullptr, false);
        if (file.is_object()) {
            const auto list = file.find("profiles");
            if (list != file.end() && list->is_array())
                for (const nlohmann::json& profile : *list) {
                    if (!profile.is_object())
                        continue;
                    const auto selected = profile.find("selected");
                    if (selected == profile.end() || !selected->is_boolean() ||
                        !selected->get<bool>())
                        continue;
                    // The first selected profile decides, named or not.
                    const auto name = profile.find("name");
                    if (name != profile.end() && name->is_string())
                        return name->get<std::string>();
                    break;
                }
        }
    }
    return profiles.empty() ? std::string() : profiles.front();
}

// Missing data is handed on as an empty string. The merge works on a copy of `current`, so the
// caller's prefs stay untouched. A `Failure` becomes `error`, and any other exception passes
// through. Use `merged` and `summary` only while `error` is empty.
KarabinerPreview makeKarabinerPreview(const std::optional<std::string>& data,
                                      const std::string& profile, const KeyboardPrefs& current,
                                      const KarabinerImport::AppBundles& apps) {
    KarabinerPreview preview;
    try {
        const KarabinerImport::Result result =
            KarabinerImport::rules(data.value_or(std::string()), profile, apps);
        preview.merged = current;
        preview.summary = KarabinerImport::merge(result, preview.merged);
    } catch (const KarabinerImport::Failure& failure) {
        preview.error = failure.errorDescription();
    }
    return preview;
}

// The order matters: the profile is chosen from the bytes and names just set, and the preview is
// made from that profile. Without bytes the names and the profile are empty, but a preview is
// still made.
void KarabinerImportState::load(std::optional<std::string> bytes, const KeyboardPrefs& current,
                                const KarabinerImport::AppBundles& apps) {
    data = std::move(bytes);
    profiles = data ? KarabinerImport::profiles(*data) : std::vector<std::string>{};
    profile = startingProfile(data, profiles);
    preview = makeKarabinerPreview(data, profile, current, apps);
}

// Works from the bytes load() kept, so the file is not read again. Naming the profile already
// chosen leaves the preview as it is.
void KarabinerImportState::choose(const std::string& name, const KeyboardPrefs& current,
                                  const KarabinerImport::AppBundles& apps) {
    if (name == profile)
        return;
    profile = name;
    preview = makeKarabinerPreview(data, profile, current, apps);
}

// False before load(), after a failed preview, and when the merge equals the prefs as they stand,
// so there is nothing to write.
bool KarabinerImportState::canImport(const KeyboardPrefs& current) const {
    return preview && !preview->error && preview->merged != current;
}

// Replaces the keyboard prefs whole with the merge the preview describes. It refuses a failed
// preview itself, but leaves the question of whether anything would change to canImport().
void KarabinerImportState::importInto(prefs::PrefsAccess& prefs) const {
    if (!preview || preview->error)
        return;
    prefs.modify([this](Prefs& p) { p.keyboard = preview->merged; });
}

namespace {

// The sheet's contents. A pick goes through choose() and then showPreview(), which redraws the
// lines and sets the Import button. Without profiles there is neither a picker nor a preview area,
// and `preview_` stays null.
class ImportBody : public QWidget {
public:
    ImportBody(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs, const KeyboardServices& services,
               const Workspace& workspace, Sheet& sheet)
        : QWidget(sheet.body())
        , toolkit_(toolkit)
        , prefs_(prefs)
        , services_(services)
        , workspace_(workspace)
        , sheet_(sheet) {
        const ui::Palette& look = toolkit.palette;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        QLabel* title = ui::formLabel(look, "Import from Karabiner", 13);
        title->setFont(ui::systemFont(13, ui::Weight::semibold));
        column->addWidget(title);

        // Read when the sheet comes up, and not again while it is up.
        state_.load(services.karabinerSettings ? services.karabinerSettings() : std::nullopt,
                    prefs.prefs().keyboard, services.appBundles);

        if (state_.profiles.empty()) {
            column->addWidget(ui::formLabel(
                look, std::string("No Karabiner profiles found in ") + karabinerSettingsShown + ".",
                13, true));
            column->addStretch(1);
        } else {
            auto* picker = new ui::Picker(toolkit, "Profile", state_.profiles);
            // The picker works with indices and the state with names. The first equal name gives
            // the index, and a profile that is not in the list shows as no choice.
            picker->bind(bindings_, {[this]() -> std::optional<std::size_t> {
                                         for (std::size_t i = 0; i < state_.profiles.size(); ++i)
                                             if (state_.profiles[i] == state_.profile)
                                                 return i;
                                         return std::nullopt;
                                     },
                                     [this](const std::optional<std::size_t>& index) {
                                         if (!index)
                                             return;
                                         state_.choose(state_.profiles.at(*index),
                                                       prefs_.prefs().keyboard,
                                                       services_.appBundles);
                                         showPreview();
                                     }});
            auto* profileRow = new QHBoxLayout;
            profileRow->addWidget(ui::formLabel(look, "Profile", 13));
            profileRow->addWidget(picker);
            profileRow->addStretch(1);
            column->addLayout(profileRow);
            auto* scroll = new QScrollArea(this);
            scroll->setWidgetResizable(true);
            scroll->setMinimumHeight(200);
            scroll->setFrameShape(QFrame::NoFrame);
            preview_ = new QWidget;
            auto* lines = new QVBoxLayout(preview_);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(6);
            scroll->setWidget(preview_);
            column->addWidget(scroll, 1);
        }

        auto* bar = new QHBoxLayout;
        bar->setSpacing(8);
        bar->addStretch(1);
        auto* cancel = new ui::Button(look, "Cancel", this);
        cancel->onClick = [this] { sheet_.end(); };
        bar->addWidget(cancel);
        import_ = new ui::Button(look, "Import", true, this);
        // Return runs this same function without passing through the button, so the button being
        // disabled would not stop it. That is why the check is made again here, against the prefs
        // of the moment.
        import_->onClick = [this] {
            if (!state_.canImport(prefs_.prefs().keyboard))
                return;
            state_.importInto(prefs_);
            sheet_.end();
        };
        bar->addWidget(import_);
        column->addLayout(bar);
        // These are copies of the two handlers, so both must be set on the buttons before this
        // point.
        sheet.onEscape = cancel->onClick;
        sheet.onReturn = import_->onClick;
        // Comes last because it uses `import_` without a null test.
        showPreview();
    }

private:
    void showPreview() {
        // Set before the early return, so that the button also gets its state when there are no
        // profiles.
        import_->setEnabled(state_.canImport(prefs_.prefs().keyboard));
        if (!preview_)
            return;
        // Only direct children are taken, since the labels inside a rule's row go with the row.
        // Removing the parent at once keeps the next call from finding an old line again, while
        // the deletion itself waits for the event loop.
        for (QWidget* old : preview_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        auto* lines = static_cast<QVBoxLayout*>(preview_->layout());
        const ui::Palette& look = toolkit_.palette;
        if (state_.preview && state_.preview->error) {
            QLabel* error = ui::formLabel(look, *state_.preview->error, 13, false, preview_);
            QPalette red = error->palette();
            red.setColor(QPalette::WindowText, look.window.error);
            error->setPalette(red);
            lines->addWidget(error);
        } else if (state_.preview) {
            const KarabinerImport::Summary& summary = state_.preview->summary;
            for (const std::string& line : summary.lines())
                lines->addWidget(ui::formLabel(look, line, 13, false, preview_));
            if (!summary.addedRules.empty()) {
                QLabel* heading = ui::formLabel(look, "Rules to add", 11, true, preview_);
                heading->setFont(ui::systemFont(11, ui::Weight::semibold));
                lines->addWidget(heading);
                // Taken from the merged prefs and not the stored ones, so each rule is described
                // for the layout the import would leave.
                const bool pcStyle = state_.preview->merged.pcStyle();
                for (const KeyRule& rule : summary.addedRules) {
                    auto* row = new QWidget(preview_);
                    auto* texts = new QVBoxLayout(row);
                    texts->setContentsMargins(0, 0, 0, 0);
                    texts->setSpacing(2);
                    texts->addWidget(ui::formLabel(look, rule.title, 13, false, row));
                    texts->addWidget(ui::formLabel(
                        look, keyboard::ruleLine(rule, pcStyle, workspace_.appNames()), 11, true,
                        row));
                    lines->addWidget(row);
                }
            }
        }
        lines->addStretch(1);
        bindings_.refresh();
    }

    // The toolkit, prefs, services and workspace are held by reference and used on later clicks,
    // so they must outlive the sheet.
    ui::Toolkit& toolkit_;
    prefs::PrefsAccess& prefs_;
    const KeyboardServices& services_;
    const Workspace& workspace_;
    Sheet& sheet_;
    KarabinerImportState state_;
    ui::Bindings bindings_;
    QWidget* preview_ = nullptr;
    ui::Button* import_ = nullptr;
};

} // namespace

std::unique_ptr<Sheet> makeKarabinerImport(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs,
                                           const KeyboardServices& services,
                                           const Workspace& workspace) {
    auto sheet = std::make_unique<Sheet>(toolkit, "Import from Karabiner", QSize(520, 480));
    // The body makes itself a child of the sheet's body, which deletes it. It keeps a reference to
    // the sheet, which stays valid on return because only the pointer moves and not the Sheet.
    auto* body = new ImportBody(toolkit, prefs, services, workspace, *sheet);
    auto* layout = new QVBoxLayout(sheet->body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    return sheet;
}

} // namespace dovrane::settings
