#pragma once

// A push button of an app window, in macOS's two styles: bordered (white
// face, grey edge) and bordered-prominent (accent face, white text). The
// default button of a window answers Return and is drawn prominent.
//
// Main thread only.

#include "ui/Control.h"
#include "ui/Palettes.h"

#include <string>

namespace dovrane::ui {

class PushButton : public Control {
    Q_OBJECT

public:
    /// `palette` is the toolkit's, read as the button paints.
    PushButton(const Palette& palette, const std::string& title, bool prominent,
               QWidget* parent = nullptr);

    const std::string& title() const { return title_; }
    /// A new title; the button takes its width again.
    void setTitle(const std::string& title);
    bool prominent() const { return prominent_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Palette& palette_;
    std::string title_;
    bool prominent_;
};

} // namespace dovrane::ui
