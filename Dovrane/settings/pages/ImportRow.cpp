/*
 * Builds a label that looks like the form's own texts, and a row whose button runs an import and
 * shows its answer. The row keeps no result apart from the label's text, which Accessibility reads
 * too.
 */
#include "settings/pages/ImportRow.h"

#include "ui/FormControls.h"

#include <QVBoxLayout>

namespace dovrane::settings {

StaticText::StaticText(const ui::Palette& palette, std::string title, const std::string& text,
                       double size, bool secondary, QWidget* parent)
    : QLabel(parent)
    , title_(std::move(title)) {
    // The form's own label, so that it reads as every other text there.
    QLabel* model = ui::formLabel(palette, text, size, secondary);
    // The model only lends its font and palette, and is deleted once they are copied.
    setFont(model->font());
    setPalette(model->palette());
    setWordWrap(true);
    setText(text);
    delete model;
}

namespace {

/// The row's name over its line.
QWidget* importTexts(const ui::Palette& palette, const std::string& title, StaticText* line) {
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(ui::formLabel(palette, title, 13, false, texts));
    // The line was made without a parent; from here on `texts` owns it.
    line->setParent(texts);
    column->addWidget(line);
    return texts;
}

} // namespace

ImportRow::ImportRow(const ui::Palette& palette, const std::string& title,
                     const std::string& invitation, const std::string& button,
                     std::function<std::string()> import)
    : ImportRow(palette, title, new StaticText(palette, title, invitation, 11, true), button,
                std::move(import)) {}

// The base takes the line before the body runs, and the click handler needs it as well, so the
// public constructor makes it first and passes it here.
ImportRow::ImportRow(const ui::Palette& palette, const std::string& title, StaticText* line,
                     const std::string& button, std::function<std::string()> import)
    : FormRow(palette, importTexts(palette, title, line), std::nullopt,
              new ui::Button(palette, button)) {
    // The cast holds because trailing() is the button handed to FormRow just above.
    static_cast<ui::Button*>(trailing())->onClick = [line, import = std::move(import)] {
        line->setText(import());
    };
}

} // namespace dovrane::settings
