#pragma once

// The Extras page: the extras module and the ten Windows keys it and the
// keyboard helper carry out, and clearing the Run box's history. "Clear"
// follows the history as the Run box records it while the page is open.
//
// Main thread only.

#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

namespace dovrane::settings {

class ExtrasPage : public Page {
    Q_OBJECT

public:
    ExtrasPage(ui::Toolkit& toolkit, const PageServices& services);

private:
    std::vector<std::string> history_;
};

} // namespace dovrane::settings
