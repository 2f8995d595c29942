#include "ui/Accessible.h"

namespace dovrane::ui {

namespace {

template <class F>
void eachShown(const QWidget& root, F&& visit) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        auto* control = dynamic_cast<Accessible*>(widget);
        if (control && widget->isVisibleTo(&root) && !visit(*widget, *control))
            return;
    }
}

} // namespace

std::vector<ControlInfo> controlsOf(const QWidget& root) {
    std::vector<ControlInfo> found;
    eachShown(root, [&](const QWidget& widget, const Accessible& control) {
        found.push_back({control.accessibleRole(), control.accessibleTitle(),
                         control.accessibleValue(), widget.isEnabled(),
                         QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size())});
        return true;
    });
    return found;
}

bool actOnControl(QWidget& root, const std::string& title,
                  const std::optional<std::string>& value) {
    // A value goes to the first control of that title that takes it (a
    // sidebar row and the page's switch may share a title); a press to the
    // first of that title.
    bool done = false;
    eachShown(root, [&](QWidget& widget, Accessible& control) {
        if (control.accessibleTitle() != title)
            return true;
        if (!widget.isEnabled())
            return !!value;
        if (value)
            done = control.accessibleSet(*value);
        else {
            control.accessiblePress();
            done = true;
        }
        return !done && value;
    });
    return done;
}

} // namespace dovrane::ui
