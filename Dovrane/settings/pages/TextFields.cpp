/*
 * Two editors, one line and several, that report edits through onEdit and take pushed text through
 * display without reporting it. They listen to different Qt signals, so an Accessibility client's
 * text reaches onEdit by different ways: the single line calls it directly, the area leaves it to
 * its change signal.
 */
#include "settings/pages/TextFields.h"

#include <QSignalBlocker>

namespace dovrane::settings {

TextField::TextField(const ui::Palette& palette, std::string title, const std::string& placeholder,
                     QWidget* parent)
    : QLineEdit(parent)
    , title_(std::move(title)) {
    setFont(ui::systemFont(13));
    setPlaceholderText(QString::fromStdString(placeholder));
    setAccessibleName(QString::fromStdString(title_));
    setMinimumWidth(180);
    QPalette colours = this->palette();
    colours.setColor(QPalette::Text, palette.window.label);
    colours.setColor(QPalette::PlaceholderText, palette.window.secondaryLabel);
    setPalette(colours);
    // textEdited fires for the user's edits but not for setText. onEdit is looked up at each edit,
    // so the owner may assign it after construction.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& now) { onEdit(now.toStdString()); });
}

void TextField::display(const std::string& text) {
    // An owner that pushes back what was just typed ends here; setting the text again would move
    // the cursor.
    if (text == this->text())
        return;
    const QSignalBlocker quiet(this);
    setText(QString::fromStdString(text));
}

void TextField::setPlaceholder(const std::string& placeholder) {
    setPlaceholderText(QString::fromStdString(placeholder));
}

bool TextField::accessibleSet(const std::string& value) {
    if (value == text())
        return true;
    setText(QString::fromStdString(value));
    onEdit(value);
    return true;
}

TextArea::TextArea(const ui::Palette& palette, std::string title, QWidget* parent)
    : QPlainTextEdit(parent)
    , title_(std::move(title)) {
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    setFont(mono);
    setAccessibleName(QString::fromStdString(title_));
    // Between one and four lines.
    setFixedHeight(4 * fontMetrics().lineSpacing() + 10);
    QPalette colours = this->palette();
    colours.setColor(QPalette::Text, palette.window.label);
    setPalette(colours);
    // textChanged also fires when code sets the text, so display has to block signals, while
    // accessibleSet relies on it to report.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { onEdit(text()); });
}

void TextArea::display(const std::string& text) {
    if (text == this->text())
        return;
    const QSignalBlocker quiet(this);
    setPlainText(QString::fromStdString(text));
}

bool TextArea::accessibleSet(const std::string& value) {
    if (value != text())
        setPlainText(QString::fromStdString(value));
    return true;
}

} // namespace dovrane::settings
