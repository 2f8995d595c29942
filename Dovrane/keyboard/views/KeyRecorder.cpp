/*
 * Turns one key press into a key code and modifiers through a catcher held on the desktop. `press`
 * installs it, `caught` receives the key, and every way out goes through `stop`, which removes it
 * and redraws the button. A nonzero `monitor_` is the whole recording state.
 */
#include "keyboard/views/KeyRecorder.h"

#include "ui/Desktop.h"
#include "ui/Form.h"

#include <QHBoxLayout>
#include <QLabel>

namespace dovrane::keyboard {

/// The recorder's button: its face shows the state, Accessibility knows it
/// by the recorder's title and reads the face as its value.
class KeyRecorder::RecordButton : public ui::Button {
public:
    RecordButton(const ui::Palette& palette, std::string title, QWidget* parent)
        : Button(palette, "Record", parent)
        , name_(std::move(title)) {}
    std::string accessibleTitle() const override { return name_; }
    std::string accessibleValue() const override { return title(); }

private:
    std::string name_;
};

KeyRecorder::KeyRecorder(ui::Toolkit& toolkit, std::string title, std::string again,
                         std::function<void(std::uint16_t, Mods)> recorded, QWidget* parent)
    : QWidget(parent)
    , toolkit_(toolkit)
    , again_(std::move(again))
    , recorded_(std::move(recorded)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    label_ = ui::formLabel(toolkit.palette, "", 13, false, this);
    label_->setWordWrap(false);
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    label_->setFont(mono);
    label_->hide();
    row->addWidget(label_);
    button_ = new RecordButton(toolkit.palette, std::move(title), this);
    button_->onClick = [this] { press(); };
    row->addWidget(button_);
}

KeyRecorder::~KeyRecorder() {
    // The catcher holds a bare `this`, so it must go before the object does. The button still
    // exists here, as QWidget deletes its children later.
    stop();
}

// An empty string still counts as recorded: the label is shown and the button offers the again
// title. Only none hides the label.
void KeyRecorder::setText(const std::optional<std::string>& text) {
    text_ = text;
    label_->setText(QString::fromStdString(text.value_or("")));
    label_->setVisible(text.has_value());
    showButton();
}

std::string KeyRecorder::buttonTitle() const {
    if (recording())
        return "Press keys…";
    return text_ ? again_ : "Record";
}

void KeyRecorder::showButton() {
    button_->setTitle(buttonTitle());
    // The titles differ in width, so the layout is told to ask for the size again.
    updateGeometry();
}

void KeyRecorder::press() {
    if (recording()) {
        stop();
        return;
    }
    monitor_ = toolkit_.desktop.addKeyDownCatcher(
        [this](std::uint16_t code, std::uint64_t flags) { caught(code, flags); });
    showButton();
}

void KeyRecorder::caught(std::uint16_t code, std::uint64_t flags) {
    if (!recording())
        return;
    // Stopped before reporting, and the report run from a copy: the owner
    // may rebuild its rows, and with them this control.
    const auto report = recorded_;
    stop();
    // Comes last because `this` may be gone once it returns.
    report(code, Mods::fromCGFlags(flags));
}

// Also runs when nothing is being recorded, and then only redraws the button.
void KeyRecorder::stop() {
    if (monitor_ != 0)
        toolkit_.desktop.removeMonitor(monitor_);
    monitor_ = 0;
    showButton();
}

void KeyRecorder::hideEvent(QHideEvent* event) {
    // A hidden recorder would otherwise take the app's next key.
    stop();
    QWidget::hideEvent(event);
}

} // namespace dovrane::keyboard
