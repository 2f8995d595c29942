#pragma once

// The text controls of the settings pages and a borderless symbol button:
// a text field bound to the settings record, a search field whose text is
// the page's own view state, a field of several lines, and the small
// "minus" button of a list row.
// As every form control, each shows what its binding reads and sends only
// a person's change back: a pushed value never echoes as a write.
//
// Main thread only.

#include "ui/Accessible.h"
#include "ui/Binding.h"
#include "ui/Control.h"
#include "ui/Palettes.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <string>

namespace dovrane::ui {

/// A single-line text field. A person's text goes out when the edit ends
/// (Return, or the focus leaving), once, and only when it differs from what
/// the binding reads; a value pushed while the person types waits until
/// the edit ends.
class TextField : public QLineEdit, public Accessible {
    Q_OBJECT

public:
    TextField(const Palette& palette, std::string title, const std::string& placeholder = {},
              QWidget* parent = nullptr);

    void bind(Bindings& bindings, Binding<std::string> binding);
    std::string text() const { return QLineEdit::text().toStdString(); }
    /// A pushed value: shows it unless a person is typing.
    void display(const std::string& text);

    std::string accessibleRole() const override { return "AXTextField"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override { return text(); }
    /// Types `value` and ends the edit, as a person would.
    bool accessibleSet(const std::string& value) override;

private:
    void commit();

    std::string title_;
    Binding<std::string> binding_;
};

/// A search field: its text is the page's own (a filter), heard on every
/// change; a clear button empties it.
class SearchField : public QLineEdit, public Accessible {
    Q_OBJECT

public:
    SearchField(const Palette& palette, std::string title,
                const std::string& placeholder = "Search", QWidget* parent = nullptr);

    std::string text() const { return QLineEdit::text().toStdString(); }
    /// Each change of the text, typed or cleared.
    std::function<void(const std::string&)> onChange = [](const std::string&) {};

    std::string accessibleRole() const override { return "AXTextField"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override { return text(); }
    bool accessibleSet(const std::string& value) override;

private:
    std::string title_;
};

/// A field of several lines (a shell command), monospaced; heard on every
/// change, a pushed text never echoing back.
class TextArea : public QPlainTextEdit, public Accessible {
    Q_OBJECT

public:
    TextArea(const Palette& palette, std::string title, QWidget* parent = nullptr);

    std::string text() const { return toPlainText().toStdString(); }
    void display(const std::string& text);
    std::function<void(const std::string&)> onEdit = [](const std::string&) {};

    std::string accessibleRole() const override { return "AXTextArea"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override { return text(); }
    bool accessibleSet(const std::string& value) override;

private:
    std::string title_;
};

/// A borderless button showing a system symbol in the secondary colour;
/// its title names it for Accessibility only ("Remove Safari").
class SymbolButton : public Control, public Accessible {
    Q_OBJECT

public:
    SymbolButton(const Palette& palette, std::string symbol, std::string title, int side = 16,
                 QWidget* parent = nullptr);

    std::string accessibleRole() const override { return "AXButton"; }
    std::string accessibleTitle() const override { return title_; }
    void accessiblePress() override { onClick(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Palette& palette_;
    std::string symbol_;
    std::string title_;
};

} // namespace dovrane::ui
