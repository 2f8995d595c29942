/*
 * Builds the text controls and settles when their text leaves them. A TextField sends its text
 * through commit(), reached when an edit ends or from accessibleSet(), while SearchField and
 * TextArea report each change through a callback. Values travel the other way through display(),
 * where TextField uses the line edit's modified flag to tell typed text from pushed text.
 */
#include "ui/FormFields.h"

#include "ui/Symbols.h"

#include <QAction>
#include <QPainter>
#include <QSignalBlocker>

namespace dovrane::ui {

namespace {

/// A field drawn as macOS draws one in the light appearance, whatever the
/// bar's look: white, a thin grey edge, the label colour for the text.
void styleField(QLineEdit& field, const Palette& palette) {
    field.setFont(systemFont(13));
    field.setFixedHeight(22);
    field.setFrame(true);
    QPalette colours = field.palette();
    colours.setColor(QPalette::Base, palette.window.group);
    colours.setColor(QPalette::Text, palette.window.label);
    colours.setColor(QPalette::PlaceholderText, palette.window.secondaryLabel);
    field.setPalette(colours);
}

} // namespace

// TextField

TextField::TextField(const Palette& palette, std::string title, const std::string& placeholder,
                     QWidget* parent)
    : QLineEdit(parent)
    , title_(std::move(title)) {
    styleField(*this, palette);
    setPlaceholderText(QString::fromStdString(placeholder));
    setAccessibleName(QString::fromStdString(title_));
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
}

// The binding is stored before the refresh is registered, because the refresh reads through
// binding_. With no getter the refresh does nothing and the field keeps its text.
void TextField::bind(Bindings& bindings, Binding<std::string> binding) {
    binding_ = std::move(binding);
    bindings.add([this] {
        if (binding_.get)
            display(binding_.get());
    });
}

void TextField::display(const std::string& text) {
    // Replacing the text under a person's cursor would lose what they type.
    if (hasFocus() && isModified())
        return;
    // An equal text is left alone, since setText would move the cursor to the end and drop the
    // selection and undo history.
    if (this->text() != text)
        setText(QString::fromStdString(text));
    // setText already clears the flag; this covers the case where the texts were equal and setText
    // was skipped.
    setModified(false);
}

void TextField::commit() {
    // Cleared before the write: Return leaves the focus in the field, so a refresh set off by the
    // write would otherwise be turned away by display().
    setModified(false);
    // Ending an edit without a change writes nothing, nor does losing the focus after Return once
    // the getter reads the new text. Without a getter there is nothing to compare, so each commit
    // writes.
    if (!binding_.set || (binding_.get && binding_.get() == text()))
        return;
    binding_.set(text());
}

bool TextField::accessibleSet(const std::string& value) {
    setText(QString::fromStdString(value));
    // setText does not emit editingFinished, so the edit is ended by hand.
    commit();
    return true;
}

// SearchField

SearchField::SearchField(const Palette& palette, std::string title, const std::string& placeholder,
                         QWidget* parent)
    : QLineEdit(parent)
    , title_(std::move(title)) {
    styleField(*this, palette);
    setPlaceholderText(QString::fromStdString(placeholder));
    setAccessibleName(QString::fromStdString(title_));
    setClearButtonEnabled(true);
    if (const auto glass =
            symbolImage("magnifyingglass", 12, palette.window.secondaryLabel, devicePixelRatioF()))
        addAction(QIcon(QPixmap::fromImage(*glass)), QLineEdit::LeadingPosition);
    // textChanged also fires for setText, which is how accessibleSet() and the clear button reach
    // onChange. The member is read at each signal, so a handler assigned after construction is
    // used.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { onChange(text.toStdString()); });
}

bool SearchField::accessibleSet(const std::string& value) {
    setText(QString::fromStdString(value));
    return true;
}

// TextArea

TextArea::TextArea(const Palette& palette, std::string title, QWidget* parent)
    : QPlainTextEdit(parent)
    , title_(std::move(title)) {
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    // Set before the height is worked out, which uses this font's line spacing: a spacing of 14
    // gives 4 * 14 + 10 = 66.
    setFont(mono);
    setAccessibleName(QString::fromStdString(title_));
    // Between one and four lines.
    setFixedHeight(4 * fontMetrics().lineSpacing() + 10);
    QPalette colours = this->palette();
    colours.setColor(QPalette::Text, palette.window.label);
    setPalette(colours);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { onEdit(text()); });
}

void TextArea::display(const std::string& text) {
    if (text == this->text())
        return;
    // Keeps the textChanged of a pushed text from reaching onEdit. accessibleSet() uses no
    // blocker, so its text is reported as typing is.
    const QSignalBlocker quiet(this);
    setPlainText(QString::fromStdString(text));
}

bool TextArea::accessibleSet(const std::string& value) {
    if (value != text())
        setPlainText(QString::fromStdString(value));
    return true;
}

// SymbolButton

SymbolButton::SymbolButton(const Palette& palette, std::string symbol, std::string title, int side,
                           QWidget* parent)
    : Control(Release::whenInside, parent)
    , palette_(palette)
    , symbol_(std::move(symbol))
    , title_(std::move(title)) {
    // Leaves 2 points around the symbol: a side of 16 makes a button of 20, and paintEvent() takes
    // the 4 off again.
    setFixedSize(side + 4, side + 4);
    setAccessibleName(QString::fromStdString(title_));
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(!isEnabled() ? 0.35 : pressing() ? 0.6 : 1);
    const auto image =
        symbolImage(symbol_, height() - 4, palette_.window.secondaryLabel, devicePixelRatioF());
    if (!image)
        return;
    // The image is in device pixels, so it is scaled back before centring: 32 pixels at a ratio of
    // 2 are 16 points, drawn 2 points in on a 20 point button.
    const QSizeF size = QSizeF(image->size()) / image->devicePixelRatio();
    p.drawImage(QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size),
                *image);
}

} // namespace dovrane::ui
