#pragma once

// Two rows of the pages that show texts Accessibility reads, as it reads a
// Mac's static texts: `StaticText`, a label named for Accessibility by the
// row it stands in, and `ImportRow`, which brings over another app's
// settings: the app's name over a line that reads what the import would
// do until it has run, then what it did, with the import's button on the
// right. The line lives as long as the page, so it starts over each time
// the page is made.
//
// Main thread only.

#include "ui/Accessible.h"
#include "ui/Form.h"
#include "ui/Palettes.h"

#include <QLabel>
#include <functional>
#include <string>

namespace dovrane::settings {

class StaticText : public QLabel, public ui::Accessible {
    Q_OBJECT

public:
    /// `title` names it for Accessibility; `text` is what it shows.
    StaticText(const ui::Palette& palette, std::string title, const std::string& text, double size,
               bool secondary, QWidget* parent = nullptr);

    void setText(const std::string& text) { QLabel::setText(QString::fromStdString(text)); }

    std::string accessibleRole() const override { return "AXStaticText"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override { return text().toStdString(); }

private:
    std::string title_;
};

class ImportRow : public ui::FormRow {
    Q_OBJECT

public:
    /// `import` runs the import and answers the line it leaves.
    ImportRow(const ui::Palette& palette, const std::string& title, const std::string& invitation,
              const std::string& button, std::function<std::string()> import);

private:
    ImportRow(const ui::Palette& palette, const std::string& title, StaticText* line,
              const std::string& button, std::function<std::string()> import);
};

} // namespace dovrane::settings
