#pragma once

// A sheet of the settings window: a window of the app of a fixed size, in
// the window server's list, laid over the top of the settings window and
// modal to it (the window's page takes no clicks while it is up). Return
// runs its confirming button, Escape its cancelling one. Closing it in any
// other way, or closing the settings window under it, runs neither: a
// sheet that is simply dropped saves nothing.
//
// Owned by the page that presents it; main thread only.

#include "ui/Panel.h"

#include <QPointer>
#include <functional>
#include <string>

namespace dovrane::settings {

class Sheet : public ui::Panel {
    Q_OBJECT

public:
    Sheet(ui::Toolkit& toolkit, const std::string& title, QSize size);
    ~Sheet() override;

    /// The sheet's view, laid over its whole face.
    QWidget* body() const { return body_; }
    /// Over `owner`'s window, which takes no input until the sheet ends.
    void present(QWidget& owner);
    /// Ends the sheet: ordered out, its owner's window usable again, and
    /// `onEnd` told (the page drops the sheet later).
    void end();
    bool ended() const { return ended_; }

    /// Return and Escape; none where the sheet has no such button.
    std::function<void()> onReturn;
    std::function<void()> onEscape;
    std::function<void()> onEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void cancelOperation() override;

private:
    QWidget* body_;
    QPointer<QWidget> blocked_;
    bool ended_ = false;
};

} // namespace dovrane::settings
