#pragma once

// The text fields of the settings pages and sheets: a plain field with a
// placeholder, and the search field of the Keyboard page. Each tells its
// owner of every keystroke (no debounce), shows a pushed text without
// echoing it back, and is an Accessibility element ("AXTextField") that a
// test or Accessibility client sets by its title.
//
// Main thread only.

#include "ui/Accessible.h"
#include "ui/Palettes.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <string>

namespace dovrane::settings {

class TextField : public QLineEdit, public ui::Accessible {
    Q_OBJECT

public:
    /// `title` names the field; `placeholder` shows while it is empty.
    TextField(const ui::Palette& palette, std::string title, const std::string& placeholder,
              QWidget* parent = nullptr);

    std::string text() const { return QLineEdit::text().toStdString(); }
    /// A pushed text: no `onEdit`.
    void display(const std::string& text);
    void setPlaceholder(const std::string& placeholder);
    std::function<void(const std::string&)> onEdit = [](const std::string&) {};

    std::string accessibleRole() const override { return "AXTextField"; }
    std::string accessibleTitle() const override { return title_; }
    std::string accessibleValue() const override { return text(); }
    bool accessibleSet(const std::string& value) override;

private:
    std::string title_;
};

/// A field of several lines (a shell command), monospaced.
class TextArea : public QPlainTextEdit, public ui::Accessible {
    Q_OBJECT

public:
    TextArea(const ui::Palette& palette, std::string title, QWidget* parent = nullptr);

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

} // namespace dovrane::settings
