#pragma once

// The native controls of the settings pages, drawn as macOS draws them in
// the light appearance: a switch, a push button, a pop-up picker, a
// pull-down menu and a stepped slider. Each shows what its binding reads
// when the page pushes values (`Bindings::refresh`), and only a person's
// change goes out as a write: a pushed value never echoes back. Each is an
// Accessibility element (`Accessible`) that a test or Accessibility client
// presses or sets by its title.
//
// Main thread only.

#include "ui/Accessible.h"
#include "ui/Binding.h"
#include "ui/Control.h"
#include "ui/PushButton.h"
#include "ui/Toolkit.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovrane::ui {

/// An on/off switch. Its title names it for Accessibility; the row beside it
/// shows the text.
class Switch : public Control, public Accessible {
    Q_OBJECT

public:
    Switch(const Palette& palette, std::string title, QWidget* parent = nullptr);

    void bind(Bindings& bindings, Binding<bool> binding);
    bool isOn() const { return on_; }
    /// A pushed value: redraws only.
    void display(bool on);

    std::string accessibleRole() const override { return "AXCheckBox"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override { return on_ ? "1" : "0"; }
    void accessiblePress() override { toggle(); }
    bool accessibleSet(const std::string& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    const Palette& palette_;
    std::string title_;
    bool on_ = false;
    std::function<void(const bool&)> write_;
};

/// A push button that Accessibility presses by its title.
class Button : public PushButton, public Accessible {
    Q_OBJECT

public:
    Button(const Palette& palette, const std::string& title, QWidget* parent = nullptr)
        : PushButton(palette, title, false, parent) {}
    /// A sheet's confirming button is drawn prominent.
    Button(const Palette& palette, const std::string& title, bool prominent, QWidget* parent)
        : PushButton(palette, title, prominent, parent) {}

    std::string accessibleRole() const override { return "AXButton"; }
    std::string accessibleTitle() const override { return title(); }
    void accessiblePress() override { onClick(); }
};

/// A pop-up button choosing one of its options. A value off the list shows
/// no selection, and stays as it is until a person chooses.
class Picker : public Control, public Accessible {
    Q_OBJECT

public:
    Picker(Toolkit& toolkit, std::string title, std::vector<std::string> options,
           QWidget* parent = nullptr);

    /// `binding` reads and writes the index of the chosen option; none is no
    /// selection.
    void bind(Bindings& bindings, Binding<std::optional<std::size_t>> binding);
    std::optional<std::size_t> selected() const { return selected_; }
    void display(std::optional<std::size_t> selected);
    /// A person chose an option (from the menu or through Accessibility).
    void choose(std::size_t index);

    QSize sizeHint() const override;
    std::string accessibleRole() const override { return "AXPopUpButton"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override;
    /// Scrolls the picker into view and pops the options up, as a click
    /// does.
    void accessiblePress() override;
    bool accessibleSet(const std::string& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void popUp();

    Toolkit& toolkit_;
    std::string title_;
    std::vector<std::string> options_;
    std::optional<std::size_t> selected_;
    std::function<void(const std::optional<std::size_t>&)> write_;
};

/// A picker over values of any type: each option a text tagged with its
/// value. A stored value that no option carries shows no selection.
template <class T>
Binding<std::optional<std::size_t>> pickerBinding(std::vector<T> values, Binding<T> binding) {
    return {[values, get = binding.get]() -> std::optional<std::size_t> {
                const T current = get();
                for (std::size_t i = 0; i < values.size(); ++i)
                    if (values[i] == current)
                        return i;
                return std::nullopt;
            },
            [values, set = binding.set](const std::optional<std::size_t>& index) {
                if (index && *index < values.size())
                    set(values[*index]);
            }};
}

/// A pull-down menu under a fixed title; its items are built each time it
/// opens.
class PullDown : public Control, public Accessible {
    Q_OBJECT

public:
    using Items = std::vector<std::pair<std::string, std::function<void()>>>;

    PullDown(Toolkit& toolkit, std::string title, std::function<Items()> items,
             QWidget* parent = nullptr);

    QSize sizeHint() const override;
    std::string accessibleRole() const override { return "AXMenuButton"; }
    std::string accessibleTitle() const override { return title_; }
    /// Scrolls the control into view and pops the menu up, as a click does.
    void accessiblePress() override;
    /// Opens the menu and chooses the item titled `value`.
    bool accessibleSet(const std::string& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Toolkit& toolkit_;
    std::string title_;
    std::function<Items()> items_;
};

/// A slider over a closed range in steps. A stored value off the grid or
/// out of range is shown as near as the track allows and kept until a
/// person moves the slider; each step a person takes is one write.
class Slider : public Control, public Accessible {
    Q_OBJECT

public:
    Slider(const Palette& palette, std::string title, double low, double high, double step,
           QWidget* parent = nullptr);

    void bind(Bindings& bindings, Binding<double> binding);
    double value() const { return value_; }
    void display(double value);
    /// A person moved it to `value`, put on the grid.
    void slideTo(double value);

    std::string accessibleRole() const override { return "AXSlider"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override;
    bool accessibleSet(const std::string& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double valueAt(double x) const;

    const Palette& palette_;
    std::string title_;
    double low_, high_, step_;
    double value_ = 0;
    std::function<void(const double&)> write_;
};

} // namespace dovrane::ui
