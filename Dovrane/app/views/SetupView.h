#pragma once

// The setup window's content: heading, progress, the card of four steps and
// the footer, drawn from a `SetupModel`. It keeps no state of its own: each
// new model lays it out afresh, and its buttons hand their action to the
// owner. Fixed at 520 pt wide, as high as its content.
//
// Main thread only.

#include "app/SetupModel.h"
#include "ui/Palettes.h"

#include <QWidget>
#include <functional>

namespace dovrane::app {

class SetupView : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 520;

    /// `palette` is the toolkit's, read as the view paints.
    explicit SetupView(const ui::Palette& palette, QWidget* parent = nullptr);

    void setModel(const SetupModel& model);
    const SetupModel& model() const { return model_; }
    std::function<void(SetupAction)> onAction = [](SetupAction) {};

    QSize sizeHint() const override { return {width, height_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();

    const ui::Palette& palette_;
    SetupModel model_;
    int height_ = 300;
    /// Where the card and the bar are, for drawing.
    QRectF card_, bar_;
    std::vector<double> dividers_;
};

} // namespace dovrane::app
