#include "settings/pages/FinderExtrasRows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace dovrane::settings {

namespace {

/// A title with a caption-sized note under it, in the secondary colour, and
/// the switch at the row's right.
QCheckBox* addRow(QVBoxLayout* rows, const QString& title, const QString& note) {
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* titleLabel = new QLabel(title);
    auto* noteLabel = new QLabel(note);
    QFont caption = noteLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * 10.0 / 13.0);
    noteLabel->setFont(caption);
    QPalette secondary = noteLabel->palette();
    secondary.setColor(QPalette::WindowText,
                       secondary.color(QPalette::Disabled, QPalette::WindowText));
    noteLabel->setPalette(secondary);
    texts->addWidget(titleLabel);
    texts->addWidget(noteLabel);
    row->addLayout(texts, 1);
    auto* box = new QCheckBox;
    box->setAccessibleName(title);
    row->addWidget(box, 0, Qt::AlignVCenter);
    rows->addLayout(row);
    return box;
}

} // namespace

FinderExtrasRows::FinderExtrasRows(QWidget* parent)
    : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    newMenu_ = addRow(rows, tr("Right-click New › Text Document"),
                      tr("In a folder's empty space, as in Explorer"));
    extensions_ = addRow(rows, tr("Show file extensions"),
                         tr("Finder's own setting; Finder restarts to apply it"));
    connect(newMenu_, &QCheckBox::toggled, this, [this](bool on) { onNewMenu(on); });
    connect(extensions_, &QCheckBox::toggled, this, [this](bool on) { onExtensions(on); });
}

void FinderExtrasRows::setNewMenu(bool on) {
    const QSignalBlocker quiet(newMenu_);
    newMenu_->setChecked(on);
}

void FinderExtrasRows::setExtensions(bool on) {
    const QSignalBlocker quiet(extensions_);
    extensions_->setChecked(on);
}

bool FinderExtrasRows::newMenu() const {
    return newMenu_->isChecked();
}

bool FinderExtrasRows::extensions() const {
    return extensions_->isChecked();
}

} // namespace dovrane::settings
