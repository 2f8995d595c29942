/*
 * Edits a list of paths and a width through bindings, without owning either value. A click on
 * "Add…" or "Remove" writes the list through the binding and does not touch the rows; the rule
 * registered in the constructor later reads the list back and rebuilds them if it differs from
 * what is shown. The width control works alike, with slider and read-out both fed from one
 * binding.
 */
#include "settings/pages/QuickLaunchEditor.h"

#include "taskbar/views/BarView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace dovrane::settings {

void appendPaths(const ui::Binding<std::vector<std::string>>& paths,
                 const std::vector<std::string>& chosen) {
    for (const std::string& path : chosen) {
        // Reading the list afresh in each round lets a write build on the one before and catches
        // repeats within the choice: with [A] stored, choosing B, A, B writes [A, B] once.
        std::vector<std::string> list = paths.get();
        if (std::ranges::find(list, path) != list.end())
            continue;
        list.push_back(path);
        paths.set(list);
    }
}

// The write happens even when the path is not in the list, which then stores the same list again.
void removePath(const ui::Binding<std::vector<std::string>>& paths, const std::string& path) {
    std::vector<std::string> list = paths.get();
    std::erase(list, path);
    paths.set(list);
}

std::string widthReadout(double points) {
    // Converting a double outside the range of long long is undefined: the
    // range is [-2^63, 2^63), both ends exact in a double.
    constexpr double limit = 9223372036854775808.0;
    // NaN fails both comparisons, so the finite check has to catch it. The upper test includes
    // equality because 2^63 itself is one past the largest long long.
    if (!std::isfinite(points) || points < -limit || points >= limit)
        return "—";
    return std::to_string(static_cast<long long>(points)) + " pt";
}

} // namespace dovrane::settings

namespace dovrane::settings {

WidthSlider::WidthSlider(const ui::Palette& palette, const std::string& title,
                         ui::Bindings& bindings, ui::Binding<double> value, double low, double high,
                         double step, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    slider_ = new ui::Slider(palette, title, low, high, step, this);
    slider_->bind(bindings, value);
    row->addWidget(slider_, 0, Qt::AlignVCenter);
    readout_ = ui::formLabel(palette, "", 13, true, this);
    readout_->setFont(ui::systemFont(13, ui::Weight::regular, true));
    readout_->setWordWrap(false);
    // A fixed width keeps the slider from shifting as the number of digits changes.
    readout_->setFixedWidth(46);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(readout_, 0, Qt::AlignVCenter);
    // The getter is copied into the rule because the value parameter is gone once the constructor
    // returns.
    bindings.add([this, get = value.get] {
        readout_->setText(QString::fromStdString(widthReadout(get())));
    });
}

std::string WidthSlider::readout() const {
    return readout_->text().toStdString();
}

QuickLaunchEditor::QuickLaunchEditor(const ui::Palette& palette, Workspace& workspace,
                                     ui::Bindings& bindings,
                                     ui::Binding<std::vector<std::string>> paths, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , workspace_(workspace)
    , paths_(std::move(paths)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4 + 7, 10, 4 + 7);
    column->setSpacing(8);
    QLabel* heading = ui::formLabel(palette, "Quick Launch", 13);
    heading->setFont(ui::systemFont(13, ui::Weight::semibold));
    column->addWidget(heading);
    empty_ = ui::formLabel(palette, "None yet. Off until you add something.", 13, true);
    column->addWidget(empty_);
    rows_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    column->addWidget(rows_);
    auto* add = new ui::Button(palette, "Add…");
    add->onClick = [this] {
        OpenPanelRequest request;
        request.directories = true;
        request.multiple = true;
        // Cancelling the panel gives no list, so nothing is written.
        if (const auto chosen = workspace_.openPanel(request))
            appendPaths(paths_, *chosen);
    };
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    column->addLayout(addRow);
    // Registered last, because show uses both empty_ and rows_, which must exist by then.
    bindings.add([this] { show(paths_.get()); });
}

void QuickLaunchEditor::show(const std::vector<std::string>& paths) {
    // The rule runs on refreshes for unrelated settings too, and the comparison spares the icon
    // and name lookups then. The built_ flag covers the first run: shown_ starts empty, so an
    // empty list would look unchanged and the visibility below would not be set.
    if (built_ && paths == shown_)
        return;
    built_ = true;
    shown_ = paths;
    auto* rows = static_cast<QVBoxLayout*>(rows_->layout());
    while (QLayoutItem* item = rows->takeAt(0)) {
        // The row whose button removed it may be running its click.
        if (QWidget* widget = item->widget()) {
            // Deferred deletion leaves the old row alive until the event loop gets to it, so it is
            // hidden now to keep it from showing among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting that item does not delete its
        // widget.
        delete item;
    }
    for (const std::string& path : paths) {
        auto* row = new QWidget(rows_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setFixedSize(20, 20);
        // Without an image the label stays blank at its fixed size, so the names still line up.
        if (const auto image = taskbar::BarView::iconImage(workspace_.icon(path), 20))
            icon->setPixmap(QPixmap::fromImage(*image));
        icon->setScaledContents(true);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        line->addWidget(ui::formLabel(palette_, workspace_.displayName(path), 13), 1,
                        Qt::AlignVCenter);
        auto* remove = new ui::Button(palette_, "Remove");
        // The path is captured by copy, since the click comes long after the list passed to show
        // is gone.
        remove->onClick = [this, path] { removePath(paths_, path); };
        line->addWidget(remove, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    }
    empty_->setVisible(paths.empty());
    rows_->setVisible(!paths.empty());
}

} // namespace dovrane::settings
