#include "ui/Form.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

namespace dovrane::ui {

namespace {

constexpr int pageMargin = 20;
constexpr int rowPadding = 10;

} // namespace

QLabel* formLabel(const Palette& palette, const std::string& text, double size, bool secondary,
                  QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setFont(systemFont(size));
    label->setWordWrap(true);
    QPalette colours = label->palette();
    const QColor ink = secondary ? palette.window.secondaryLabel : palette.window.label;
    colours.setColor(QPalette::WindowText, ink);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, ink);
    label->setPalette(colours);
    return label;
}

FormRow::FormRow(const Palette& palette, const std::string& title,
                 const std::optional<std::string>& note, QWidget* trailing, QWidget* parent)
    : FormRow(palette, formLabel(palette, title, 13), note, trailing, parent) {}

FormRow::FormRow(const Palette& palette, QWidget* title, const std::optional<std::string>& note,
                 QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , trailing_(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowPadding, 7, rowPadding, 7);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    note_ = formLabel(palette, note.value_or(""), 11, true);
    note_->setVisible(note.has_value());
    texts->addWidget(note_);
    row->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
}

void FormRow::setNote(const std::optional<std::string>& note) {
    note_->setText(QString::fromStdString(note.value_or("")));
    note_->setVisible(note.has_value());
}

FormGroup::FormGroup(const Palette& palette, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 3, 0, 3);
    layout_->setSpacing(0);
}

void FormGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette_.window.rowSeparator, 0.5));
    p.setBrush(palette_.window.group);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // A line between each two shown rows, inset as macOS insets it.
    QWidget* previous = nullptr;
    for (QObject* child : children()) {
        auto* row = qobject_cast<QWidget*>(child);
        if (!row || !row->isVisibleTo(this))
            continue;
        if (previous)
            p.drawLine(QPointF(rowPadding, row->y() + 0.5),
                       QPointF(width() - rowPadding, row->y() + 0.5));
        previous = row;
    }
}

RowBlock::RowBlock(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

FormSection::FormSection(const Palette& palette, const std::optional<std::string>& header,
                         const std::optional<std::string>& footer, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (header) {
        QLabel* label = formLabel(palette, *header, 13);
        label->setFont(systemFont(13, Weight::semibold));
        label->setContentsMargins(rowPadding, 0, 0, 0);
        column->addWidget(label);
    }
    group_ = new FormGroup(palette, this);
    column->addWidget(group_);
    if (footer) {
        QLabel* label = formLabel(palette, *footer, 11, true);
        label->setContentsMargins(rowPadding, 0, rowPadding, 0);
        column->addWidget(label);
    }
}

Form::Form(const Palette& palette, QWidget* parent)
    : QScrollArea(parent)
    , palette_(palette)
    , content_(new QWidget)
    , column_(new QVBoxLayout(content_)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    QPalette page = this->palette();
    page.setColor(QPalette::Window, palette.window.page);
    setPalette(page);
    setAutoFillBackground(true);
    content_->setPalette(page);
    content_->setAutoFillBackground(true);
    column_->setContentsMargins(pageMargin, 16, pageMargin, 20);
    column_->setSpacing(18);
    column_->addStretch(1);
    setWidget(content_);
}

FormSection& Form::addSection(const std::optional<std::string>& header,
                              const std::optional<std::string>& footer) {
    auto* section = new FormSection(palette_, header, footer);
    if (block_)
        block_->addWidget(section);
    else
        column_->insertWidget(column_->count() - 1, section);
    return *section;
}

QWidget& Form::beginBlock() {
    auto* block = new QWidget;
    block_ = new QVBoxLayout(block);
    block_->setContentsMargins(0, 0, 0, 0);
    block_->setSpacing(18);
    column_->insertWidget(column_->count() - 1, block);
    return *block;
}

void Form::endBlock() {
    block_ = nullptr;
}

} // namespace dovrane::ui
