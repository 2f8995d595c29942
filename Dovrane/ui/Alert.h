#pragma once

// The app's modal question: a window of the app with the question and two
// buttons, the action's (the default, answering Return) and "Cancel"
// (answering Esc). `runModal` shows it in front, centred on the main
// screen's visible frame, and returns once it is answered, by a key or a
// click; the rest of the app waits meanwhile, as under AppKit's modal loop.
//
// Main thread only.

#include "ui/Panel.h"

#include <string>

namespace dovrane::ui {

class PushButton;

class Alert : public Panel {
    Q_OBJECT

public:
    Alert(Toolkit& toolkit, const std::string& question, const std::string& action,
          const std::string& cancel);
    ~Alert() override;

    /// True for the action's button.
    bool runModal();
    PushButton* actionButton() const { return action_; }
    PushButton* cancelButton() const { return cancel_; }

    static constexpr double width = 260;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void cancelOperation() override { answer(false); }

private:
    void answer(bool yes);

    PushButton* action_;
    PushButton* cancel_;
    class Loop;
    class Answer;
    Loop* loop_ = nullptr;
    bool answer_ = false;
};

} // namespace dovrane::ui
