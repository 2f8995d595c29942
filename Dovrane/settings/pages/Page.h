#pragma once

// The base of every settings page: a grouped form over the settings record.
// It keeps the page's bindings and pushes every value again after each
// change of the record, from the page or from elsewhere (the menu-bar
// icon's Pause), so the page always shows the record and holds none of it.
// A page is made afresh each time its tab is selected.
//
// Main thread only.

#include "prefs/PrefsAccess.h"
#include "ui/Binding.h"
#include "ui/Form.h"
#include "ui/FormControls.h"
#include "ui/Toolkit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::settings {

class Page : public ui::Form {
    Q_OBJECT

public:
    Page(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs);

protected:
    const ui::Palette& look() const { return toolkit_.palette; }
    /// A switch row: the title (and note) on the left, the switch named by
    /// the title on the right.
    ui::FormRow* switchRow(ui::FormSection& section, const std::string& title,
                           const std::optional<std::string>& note, ui::Binding<bool> binding);
    /// A row with the title and note on the left and a button on the right.
    ui::FormRow* buttonRow(ui::FormSection& section, const std::string& title,
                           const std::optional<std::string>& note, const std::string& button,
                           std::function<void()> action);
    /// Runs `rule` now and after every change, in order with the bindings.
    void follow(std::function<void()> rule) { bindings_.add(std::move(rule)); }
    /// Keeps an observation for the page's life.
    void keep(std::shared_ptr<void> token) { kept_.push_back(std::move(token)); }
    /// Pushes every value again.
    void refresh() { bindings_.refresh(); }

    ui::Toolkit& toolkit_;
    prefs::PrefsAccess& prefs_;
    ui::Bindings bindings_;

private:
    std::vector<std::shared_ptr<void>> kept_;
};

} // namespace dovrane::settings
