// The start area's small modules over the Mac and the root's settings.

#include "app/AppRoot.h"
#include "desktop/Wiring.h"

namespace dovrane::desktop {

start::QuitOnCloseModule::Outside wireQuitOnClose(AppRoot& root) {
    auto o = start::QuitOnCloseModule::Outside::system();
    o.prefs = [&root] { return root.prefs.prefs().quit; };
    o.log = root.services.logs.to(Area::start);
    return o;
}

start::MenuBarModule::Outside wireMenuBar(AppRoot& root) {
    auto o = start::MenuBarModule::Outside::system();
    o.prefs = [&root] { return root.prefs.prefs().menuBar; };
    o.log = root.services.logs.to(Area::start);
    return o;
}

} // namespace dovrane::desktop
