#include "ui/Form.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovrane::ui {

namespace {

constexpr int pageMargin = 20;
constexpr int rowPadding = 10;

/// What a label's measures depend on, beside its own class.
struct LabelLook {
    QString text;
    QFont font;
    QMargins contents;
    int margin = 0;
    int indent = 0;
    Qt::Alignment alignment;
    bool wrap = false;
    int widest = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int dpi = 0;
    bool operator==(const LabelLook&) const = default;
};

struct LabelLookHash {
    std::size_t operator()(const LabelLook& look) const {
        return qHashMulti(0, look.text, look.font, look.contents.left(), look.contents.top(),
                          look.contents.right(), look.contents.bottom(), look.margin, look.indent,
                          look.alignment.toInt(), look.wrap, look.widest,
                          static_cast<int>(look.direction), look.dpi);
    }
};

/// A label's measures: its preferred and least sizes and its height at
/// the widths asked so far.
struct LabelMeasures {
    std::optional<QSize> preferred;
    std::optional<QSize> least;
    std::vector<std::pair<int, int>> heights;
};

/// A label of the form that measures its text once for the whole app.
/// QLabel lays its text out anew, shaping every glyph, each time a size is
/// asked: for its preferred size at up to three trial widths, for its
/// least size at two more, and for its height at every width a layout
/// asks, again and again within one layout pass. A page is made afresh at
/// each selection of its tab, so the same texts were shaped at every
/// switch; that was most of a switch's time. The measures are kept by
/// everything they depend on, so a changed text, font or margin measures
/// again.
class FormLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override {
        LabelMeasures& m = measures();
        if (!m.preferred)
            m.preferred = QLabel::sizeHint();
        return *m.preferred;
    }
    QSize minimumSizeHint() const override {
        LabelMeasures& m = measures();
        if (!m.least)
            m.least = QLabel::minimumSizeHint();
        return *m.least;
    }
    int heightForWidth(int width) const override {
        LabelMeasures& m = measures();
        for (const auto& [w, h] : m.heights)
            if (w == width)
                return h;
        const int height = QLabel::heightForWidth(width);
        // A label resized by hand could be asked at every width.
        if (m.heights.size() >= 16)
            m.heights.clear();
        m.heights.emplace_back(width, height);
        return height;
    }

private:
    LabelMeasures& measures() const {
        static std::unordered_map<LabelLook, LabelMeasures, LabelLookHash> known;
        ensurePolished();
        LabelLook look{
            text(),      font(),     contentsMargins(), margin(),          indent(),
            alignment(), wordWrap(), maximumWidth(),    layoutDirection(), logicalDpiY()};
        // Texts that change as the user types or drags would otherwise
        // pile up.
        if (known.size() >= 4096 && !known.contains(look))
            known.clear();
        return known[std::move(look)];
    }
};

} // namespace

QLabel* formLabel(const Palette& palette, const std::string& text, double size, bool secondary,
                  QWidget* parent) {
    auto* label = new FormLabel(QString::fromStdString(text), parent);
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
    , palette_(palette)
    , trailing_(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowPadding, 7, rowPadding, 7);
    row->setSpacing(12);
    // The texts' column joins the row before anything goes in it, so its
    // labels are the row's children from the start: a label shown before
    // it has a parent becomes a window of its own.
    texts_ = new QVBoxLayout;
    texts_->setSpacing(2);
    row->addLayout(texts_, 1);
    texts_->addWidget(title);
    setNote(note);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
}

void FormRow::setNote(const std::optional<std::string>& note) {
    // Most rows never have a note: its label is made at the first one.
    if (!note_) {
        if (!note)
            return;
        note_ = formLabel(palette_, *note, 11, true, this);
        texts_->addWidget(note_);
        // A child made after the row was shown stays hidden until told.
        note_->show();
        return;
    }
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
