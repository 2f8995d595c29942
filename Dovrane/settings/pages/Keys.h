#pragma once

// A title followed by the key caps of its keys ("Run box" ⊞ Win R), the
// label of a switch that a Windows key drives. For Accessibility the caps
// read as the key names joined by "+".
//
// Main thread only.

#include "ui/Palettes.h"

#include <QWidget>
#include <string>
#include <vector>

namespace dovrane::settings {

class Keys : public QWidget {
    Q_OBJECT

public:
    Keys(const ui::Palette& palette, const std::string& title, const std::vector<std::string>& keys,
         QWidget* parent = nullptr);
};

} // namespace dovrane::settings
