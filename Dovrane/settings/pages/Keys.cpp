/*
 * Builds a row with a title followed by keycaps, packed to the left by a trailing stretch.
 */
#include "settings/pages/Keys.h"

#include "keyboard/views/Keycap.h"
#include "ui/Form.h"

#include <QHBoxLayout>

namespace dovrane::settings {

Keys::Keys(const ui::Palette& palette, const std::string& title,
           const std::vector<std::string>& keys, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* label = ui::formLabel(palette, title, 13);
    label->setWordWrap(false);
    row->addWidget(label);
    auto* caps = new keyboard::Keycaps(palette, keys, this);
    std::string joined;
    // The separator is left out before the first key, so "Ctrl" and "C" are read out as "Ctrl+C".
    for (const std::string& key : keys)
        joined += (joined.empty() ? "" : "+") + key;
    caps->setAccessibleName(QString::fromStdString(joined));
    row->addWidget(caps);
    row->addStretch(1);
}

} // namespace dovrane::settings
