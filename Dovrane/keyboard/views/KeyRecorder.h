#pragma once

// The control with which a person presses a key combination instead of
// typing its name: what is recorded so far and one button. After the
// button, the very next key-down of the app is taken from the Mac (its key
// code and sided modifier flags), reported once and kept from everything
// else: it types into no field, presses no Return or Escape button and
// reaches no menu. The button again, or the control leaving the screen,
// stops without reporting. The control stores nothing of what it records.
//
// Main thread only.

#include "DovraneKit/Keys.h"
#include "ui/FormControls.h"
#include "ui/Toolkit.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace dovrane::keyboard {

class KeyRecorder : public QWidget {
    Q_OBJECT

public:
    /// `title` names the button for Accessibility ("Shortcut", "Keys").
    KeyRecorder(ui::Toolkit& toolkit, std::string title, std::string again,
                std::function<void(std::uint16_t code, Mods mods)> recorded,
                QWidget* parent = nullptr);
    ~KeyRecorder() override;

    /// The owner's rendering of what is recorded, none when nothing is.
    void setText(const std::optional<std::string>& text);
    bool recording() const { return monitor_ != 0; }
    /// The button: starts recording, or stops without reporting.
    void press();
    /// "Press keys…", "Record" or the again title.
    std::string buttonTitle() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void stop();
    void caught(std::uint16_t code, std::uint64_t flags);
    void showButton();

    ui::Toolkit& toolkit_;
    std::string again_;
    std::function<void(std::uint16_t, Mods)> recorded_;
    std::optional<std::string> text_;
    QLabel* label_;
    class RecordButton;
    RecordButton* button_;
    std::uint64_t monitor_ = 0;
};

} // namespace dovrane::keyboard
