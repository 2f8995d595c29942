#pragma once

// The app's own icon in the menu bar: the only permanent handle of an app
// without a Dock icon. Made once at start-up and kept; the app delegate
// shows or hides it as the settings say. Holds no status item yet.

namespace dovrane::app {

class MenuBarItem {
public:
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }

private:
    bool visible_ = true;
};

} // namespace dovrane::app
