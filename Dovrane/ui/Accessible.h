#pragma once

// The app's own controls as Accessibility sees them, as any Mac app's do:
// each control an element with a role, a title, a value, an enabled state
// and a frame, which can be pressed or given a value. A window lists the
// controls among its views and acts on one by its title.
//
// Main thread only.

#include <QRect>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::ui {

/// One control, as a window lists it.
struct ControlInfo {
    /// "AXButton", "AXCheckBox", "AXPopUpButton", "AXMenuButton", "AXSlider".
    std::string role;
    std::string title;
    std::string value;
    bool enabled = true;
    /// Qt's global coordinates (y down from the main screen's top, as the
    /// window server's).
    QRect frame;
    friend bool operator==(const ControlInfo&, const ControlInfo&) = default;
};

/// What a control answers; mixed into its widget.
class Accessible {
public:
    virtual ~Accessible() = default;
    virtual std::string accessibleRole() const = 0;
    virtual std::string accessibleTitle() const = 0;
    virtual std::string accessibleValue() const { return {}; }
    /// `AXPress`.
    virtual void accessiblePress() {}
    /// Sets the value as a person would (a switch "1" or "0", a picker's
    /// or pull-down's item by title, a slider's number); false when the
    /// control takes no such value.
    virtual bool accessibleSet(const std::string& value) {
        (void)value;
        return false;
    }
};

/// The shown controls among `root`'s views, in the order of the view tree.
std::vector<ControlInfo> controlsOf(const QWidget& root);

/// Presses the first shown control titled `title`, or gives `value` to the
/// first of that title that takes it. False when there is none, it is
/// disabled, or none takes the value.
bool actOnControl(QWidget& root, const std::string& title,
                  const std::optional<std::string>& value = std::nullopt);

} // namespace dovrane::ui
