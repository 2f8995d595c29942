#pragma once

// The grouped form of the settings pages, as macOS draws a grouped form:
// sections one under the other on the page's grey, each an optional
// header, a white rounded group of rows with lines between them, and an
// optional footer in caption size. Rows are a title with an optional note
// under it on the left and a control on the right. Disabling is inherited:
// a disabled section or row group disables every control in it, and a
// control disabled by its own rule stays so when its group is enabled.
//
// Main thread only.

#include "ui/Palettes.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>
#include <string>

namespace dovrane::ui {

/// A text of the form: `secondary` for notes, footers and descriptions.
QLabel* formLabel(const Palette& palette, const std::string& text, double size,
                  bool secondary = false, QWidget* parent = nullptr);

/// A row of a group: a title, an optional note under it, and a trailing
/// control or stack of controls.
class FormRow : public QWidget {
    Q_OBJECT

public:
    FormRow(const Palette& palette, const std::string& title,
            const std::optional<std::string>& note, QWidget* trailing, QWidget* parent = nullptr);
    /// A row whose title is a view of its own (a title with key caps).
    FormRow(const Palette& palette, QWidget* title, const std::optional<std::string>& note,
            QWidget* trailing, QWidget* parent = nullptr);

    /// A note that comes and goes with the settings.
    void setNote(const std::optional<std::string>& note);
    QWidget* trailing() const { return trailing_; }

private:
    const Palette& palette_;
    QVBoxLayout* texts_;
    QLabel* note_ = nullptr;
    QWidget* trailing_;
};

/// The white group of a section: rows with lines between them.
class FormGroup : public QWidget {
    Q_OBJECT

public:
    FormGroup(const Palette& palette, QWidget* parent = nullptr);
    /// Adds a row (or any view, such as a page header) at the end; answers it.
    template <class W>
    W* add(W* row) {
        layout_->addWidget(row);
        return row;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Palette& palette_;
    QVBoxLayout* layout_;
};

/// A block of rows that is disabled or hidden as one, inside a group.
class RowBlock : public QWidget {
    Q_OBJECT

public:
    explicit RowBlock(QWidget* parent = nullptr);
    template <class W>
    W* add(W* row) {
        layout_->addWidget(row);
        return row;
    }

private:
    QVBoxLayout* layout_;
};

class FormSection : public QWidget {
    Q_OBJECT

public:
    FormSection(const Palette& palette, const std::optional<std::string>& header,
                const std::optional<std::string>& footer, QWidget* parent = nullptr);
    FormGroup& group() { return *group_; }
    template <class W>
    W* add(W* row) {
        return group_->add(row);
    }

private:
    FormGroup* group_;
};

/// A page: sections in a column that scrolls when it is taller than the
/// window.
class Form : public QScrollArea {
    Q_OBJECT

public:
    explicit Form(const Palette& palette, QWidget* parent = nullptr);

    FormSection& addSection(const std::optional<std::string>& header = std::nullopt,
                            const std::optional<std::string>& footer = std::nullopt);
    /// A column of sections disabled as one (a page's settings behind its
    /// module switch).
    QWidget& beginBlock();
    void endBlock();

private:
    const Palette& palette_;
    QWidget* content_;
    QVBoxLayout* column_;
    QVBoxLayout* block_ = nullptr;
};

} // namespace dovrane::ui
