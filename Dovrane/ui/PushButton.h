#pragma once

// A push button of an app window, in macOS's two styles: bordered (white
// face, grey edge) and bordered-prominent (accent face, white text). The
// default button of a window answers Return and is drawn prominent.
//
// Main thread only.

#include "ui/Control.h"

#include <string>

namespace dovrane::ui {

class PushButton : public Control {
    Q_OBJECT

public:
    PushButton(const std::string& title, bool prominent, QWidget* parent = nullptr);

    const std::string& title() const { return title_; }
    bool prominent() const { return prominent_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string title_;
    bool prominent_;
};

} // namespace dovrane::ui
