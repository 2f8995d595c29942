#include "settings/pages/FinderExtrasRows.h"

#include "ui/Binding.h"
#include "ui/Form.h"
#include "ui/FormControls.h"

#include <QVBoxLayout>

namespace dovrane::settings {

namespace {

/// A title with a caption-sized note under it, in the secondary colour, and
/// the switch at the row's right. The switch writes through `changed`, so
/// a state shown with `display` never calls back.
ui::Switch* addRow(const ui::Palette& palette, QVBoxLayout* rows, const std::string& title,
                   const std::string& note, std::function<void(bool)> changed) {
    auto* toggle = new ui::Switch(palette, title);
    ui::Bindings once;
    toggle->bind(once, {[] { return false; },
                        [changed = std::move(changed)](const bool& on) { changed(on); }});
    rows->addWidget(new ui::FormRow(palette, title, note, toggle));
    return toggle;
}

} // namespace

FinderExtrasRows::FinderExtrasRows(const ui::Palette& palette, QWidget* parent)
    : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    newMenu_ =
        addRow(palette, rows, "Right-click New › Text Document",
               "In a folder's empty space, as in Explorer", [this](bool on) { onNewMenu(on); });
    extensions_ = addRow(palette, rows, "Show file extensions",
                         "Finder's own setting; Finder restarts to apply it",
                         [this](bool on) { onExtensions(on); });
}

void FinderExtrasRows::setNewMenu(bool on) {
    newMenu_->display(on);
}

void FinderExtrasRows::setExtensions(bool on) {
    extensions_->display(on);
}

bool FinderExtrasRows::newMenu() const {
    return newMenu_->isOn();
}

bool FinderExtrasRows::extensions() const {
    return extensions_->isOn();
}

} // namespace dovrane::settings
