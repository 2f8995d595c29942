/*
 * Builds the Run box, its completion list and the toast for a failed run out of Qt widgets. The
 * box passes edits, keys and clicks to `RunBoxActions` and receives text, errors and list entries
 * through its setters; Cancel alone closes it directly. The list is a panel of its own, placed
 * from the field's rectangle on the screen. Panel frames have y pointing up while widget geometry
 * has it pointing down, so positions are converted wherever the two meet.
 */
#include "start/views/RunBoxFlyout.h"

#include "DovraneKit/Product.h"
#include "start/views/SearchField.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace dovrane::start {

namespace {

/// The box's content in Qt's coordinates (y down).
constexpr int contentWidth = 420;
// The fixed positions in the constructor are fitted to this size: the field ends at 64 + 344 = 408
// and the buttons at 132 + 28 = 160, each 12 short of the edge.
constexpr int contentHeight = 172;

// Moves each channel the fraction `level` of the way to `toward`, keeping the alpha of `colour`:
// 0.4 toward white at 0.1 gives 0.4 + 0.6 * 0.1 = 0.46. Callers keep `level` between 0 and 1.
QColor blend(const QColor& colour, const QColor& toward, double level) {
    return QColor::fromRgbF(float(colour.redF() + (toward.redF() - colour.redF()) * level),
                            float(colour.greenF() + (toward.greenF() - colour.greenF()) * level),
                            float(colour.blueF() + (toward.blueF() - colour.blueF()) * level),
                            colour.alphaF());
}

/// OK, Cancel and "Browse…": filled buttons, the primary one in the accent.
class PushButton final : public ui::FlyoutButton {
public:
    PushButton(const ui::Palette& palette, const QString& title, bool primary,
               std::function<void()> action, QWidget* parent)
        : FlyoutButton(palette, std::nullopt, title, std::nullopt, std::move(action), parent)
        , primary_(primary) {
        if (primary)
            font = palette.font(13, palette.bevel ? ui::Weight::bold : ui::Weight::semibold);
    }

    bool primary() const { return primary_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ui::Palette& p = look();
        QColor fill;
        // Pressing is tested before hovering in both branches, because the pointer is normally
        // still over a button while it is pressed.
        if (primary_) {
            const QColor accent = p.accentColour();
            fill = pressing()   ? blend(accent, Qt::black, 0.15)
                   : hovering() ? blend(accent, Qt::white, 0.1)
                                : accent;
        } else {
            fill = pressing() ? p.btnPressed : hovering() ? p.btnHover : p.btn;
        }
        QPainter g(this);
        // Square corners are drawn without smoothing, which keeps their edges sharp.
        g.setRenderHint(QPainter::Antialiasing, p.radius > 0);
        g.setPen(Qt::NoPen);
        g.setBrush(fill);
        g.drawRoundedRect(QRectF(rect()), p.radius, p.radius);
        g.setFont(font);
        g.setPen(primary_ ? p.accentText : p.text);
        g.drawText(QRectF(rect()), Qt::AlignCenter, title());
    }

private:
    bool primary_;
};

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // The label paints its text in the palette's `WindowText` role, so the colour is set there on
    // a copy of its palette.
    QPalette colours = l->palette();
    colours.setColor(QPalette::WindowText, colour);
    l->setPalette(colours);
    return l;
}

} // namespace

// ---- CompletionList

CompletionList::CompletionList(ui::Toolkit& toolkit)
    : Panel(toolkit) {
    setLevel(ui::level::popUpMenu);
    setWindowTitle("Run completions");
}

void CompletionList::show(const std::vector<std::string>& items, bool above,
                          const Rect& fieldRect) {
    // Forgotten before the rows are deleted, since the number refers to the old list.
    selected_.reset();
    // The 8 extra points are the margins of 4 above the first row and 4 below the last.
    const double height = double(items.size()) * rowHeight + 8;
    // `y` is the list's lower edge. For a field from 100 to 128 and a list 80 high, it is 130
    // above the field, or 18 below it, where the list's top at 98 leaves a gap of 2.
    const double y = above ? fieldRect.maxY() + 2 : fieldRect.minY() - 2 - height;
    setFrame(Rect{fieldRect.minX(), y, fieldRect.width(), height});
    for (ui::FlyoutButton* row : rows_)
        delete row;
    rows_.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Copied into the row's action, which runs at a later click when `items` may be gone.
        const std::string entry = items[i];
        auto* row = new ui::FlyoutButton(
            look(), std::nullopt, QString::fromStdString(entry), std::nullopt,
            [this, entry] { onPick(entry); }, this);
        row->setGeometry(4, int(double(i) * rowHeight + 4), int(fieldRect.width() - 8),
                         int(rowHeight));
        // Qt keeps a child hidden if it is added to a parent already on screen, so each row is
        // shown explicitly.
        row->show();
        rows_.push_back(row);
    }
    update();
    // Ordered to the front rather than made key, because the box closes when it loses key status.
    orderFront();
}

void CompletionList::select(std::size_t row) {
    // The old row is unmarked first, so at most one is marked; a row past the end leaves none
    // marked.
    if (selected_ && *selected_ < rows_.size())
        rows_[*selected_]->setSelected(false);
    selected_ = row;
    if (row < rows_.size())
        rows_[row]->setSelected(true);
}

void CompletionList::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const ui::Palette& p = look();
    QPainterPath outline;
    // The half-point inset puts the 1-wide outline fully inside the panel instead of half outside
    // its edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p.radius, p.radius);
    g.fillPath(outline, p.bar);
    g.setPen(QPen(p.barEdge, 1));
    g.drawPath(outline);
}

// ---- RunBoxFlyout

RunBoxFlyout::RunBoxFlyout(ui::Toolkit& toolkit, RunBoxActions& actions)
    : Flyout(new QWidget, toolkit)
    , actions_(actions)
    , list_(toolkit) {
    setWindowTitle("Run");
    QWidget* box = content();
    resize(Size{double(contentWidth), double(contentHeight)});
    const ui::Palette& p = toolkit.palette;
    const QFont font = p.font(13, ui::Weight::regular);

    auto* icon = new QLabel(box);
    // Without the symbol the icon label stays empty. Otherwise the image is centred on y 28,
    // measured in points and not in pixels: one 24 high starts at 16.
    if (const auto image = ui::symbolImage("play.rectangle", 32, p.text)) {
        const QSizeF size = image->deviceIndependentSize();
        icon->setPixmap(QPixmap::fromImage(*image));
        icon->setGeometry(12, int(std::round(28 - size.height() / 2)), int(size.width()),
                          int(size.height()));
    }

    QLabel* prompt =
        label(tr("Type the name of an app, folder, file or website, and %1 will open it.")
                  .arg(QString::fromStdString(Product::name())),
              font, p.text, box);
    prompt->setWordWrap(true);
    prompt->setGeometry(64, 12, 344, 34);

    field_ = new SearchField(p, QString(), std::nullopt, 20, box);
    field_->setGeometry(64, 56, 344, 28);
    chevron_ = new ui::FlyoutButton(
        p, ui::symbolImage("chevron.down", 11, p.text), QString(), tr("History"),
        [this] { actions_.toggleHistory(); }, field_);
    // Relative to the field, its parent, whose geometry must be set before its width is read: 344
    // - 26 = 318 leaves 2 points to the right of the button.
    chevron_->setGeometry(field_->width() - 26, 2, 24, 24);

    QLabel* open = label(tr("Open:"), font, p.text, box);
    // Sized to its text first, as the next line centres it by its height on the field's middle, 56
    // + 14 = 70.
    open->adjustSize();
    open->move(12, int(std::round(70 - open->height() / 2.0)));

    error_ = label(QString(), ui::systemFont(12), p.errorText, box);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // This space between the field and the buttons is reserved even while the message is hidden,
    // so an error does not move the layout.
    error_->setGeometry(64, 90, 344, 34);
    error_->hide();

    const struct {
        QString title;
        bool primary;
        std::function<void()> action;
        int x;
    } buttons[] = {{tr("OK"), true, [this] { actions_.submit(); }, 152},
                   {tr("Cancel"), false, [this] { close(); }, 240},
                   {tr("Browse…"), false, [this] { actions_.browse(); }, 328}};
    for (const auto& b : buttons) {
        auto* button = new PushButton(p, b.title, b.primary, b.action, box);
        button->setGeometry(b.x, 132, 80, 28);
    }

    QLineEdit* text = field_->text();
    // The filter sees key presses before the line edit does, which lets the box take Up, Down,
    // Return and Esc.
    text->installEventFilter(this);
    // `textEdited` is emitted for the user's edits and not for `setText`, which is what keeps the
    // box's own changes from coming back as `textChanged`.
    connect(text, &QLineEdit::textEdited, this, [this] { actions_.textChanged(); });
    list_.onPick = [this](const std::string& entry) { actions_.pick(entry); };
}

RunBoxFlyout::~RunBoxFlyout() = default;

void RunBoxFlyout::open(const StartAnchor& anchor) {
    // The base class is given only the rectangle, so whether it lies on a bar is stored
    // beforehand.
    onBar_ = anchor.onBar;
    Flyout::open(anchor.rect);
}

void RunBoxFlyout::willOpen() {
    // The box goes first, so that it can prepare the field before the field takes the focus.
    actions_.willOpen();
    field_->text()->setFocus();
    field_->update();
}

std::string RunBoxFlyout::text() const {
    return field_->text()->text().toStdString();
}

void RunBoxFlyout::setText(const std::string& text, bool selectAll) {
    QLineEdit* line = field_->text();
    line->setText(QString::fromStdString(text));
    if (selectAll) {
        line->selectAll();
    } else {
        line->deselect();
        // Counted on the field's own string: an "é" can be two bytes in `text` but is one position
        // here.
        line->setCursorPosition(int(line->text().size()));
    }
}

void RunBoxFlyout::setError(const std::string& error) {
    error_->setText(QString::fromStdString(error));
    error_->setVisible(!error.empty());
}

void RunBoxFlyout::showList(const std::vector<std::string>& items, bool above) {
    // The offset from the window's top-left corner, y down. With the panel's top at 272 and an
    // offset of 56, a field 28 high spans 188 to 216 on the screen.
    const QPoint topLeft = field_->mapTo(content()->window(), QPoint(0, 0));
    const Rect panel = frame();
    // The field's rectangle in screen space (y up): the panel's frame less
    // the field's offset from the panel's top.
    const Rect fieldRect{panel.minX() + topLeft.x(), panel.maxY() - topLeft.y() - field_->height(),
                         double(field_->width()), double(field_->height())};
    list_.show(items, above, fieldRect);
}

void RunBoxFlyout::setBrowsing(bool browsing) {
    if (browsing) {
        // `browsing()` must already answer true by now: going out of sight can cost the panel its
        // key status, and `didResignKey` would then close the box.
        orderOut();
    } else {
        makeKeyAndOrderFront();
        field_->text()->setFocus();
    }
}

void RunBoxFlyout::didResignKey() {
    if (!actions_.browsing())
        close();
}

bool RunBoxFlyout::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_->text() || event->type() != QEvent::KeyPress)
        return Flyout::eventFilter(watched, event);
    std::optional<RunKey> key;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    // Qt reports the main Return key and the keypad's Enter as different keys; both submit as
    // `enter`.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = RunKey::enter;
        break;
    case Qt::Key_Escape:
        key = RunKey::escape;
        break;
    case Qt::Key_Down:
        key = RunKey::down;
        break;
    case Qt::Key_Up:
        key = RunKey::up;
        break;
    default:
        break;
    }
    // True swallows the key press; false, for other keys and those the box declines, lets the
    // field process it.
    return key && actions_.keyCommand(*key);
}

// ---- RunToast

RunToast::RunToast(ui::Toolkit& toolkit)
    : Flyout(new QWidget, toolkit) {
    setWindowTitle("Run failed");
    resize(Size{360, 60});
    const ui::Palette& p = toolkit.palette;
    heading_ = label(QString(), ui::systemFont(14, ui::Weight::semibold), p.textStrong, content());
    reason_ = label(QString(), ui::systemFont(12), p.errorText, content());
    reason_->setWordWrap(true);
    reason_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void RunToast::setTexts(const std::string& heading, const std::string& reason) {
    const QString title = QString::fromStdString(heading);
    // Shortened to the label's width, 360 less 12 on each side, using the label's own font.
    heading_->setText(QFontMetricsF(heading_->font()).elidedText(title, Qt::ElideRight, 336));
    reason_->setText(QString::fromStdString(reason));
    const QRect needed = QFontMetrics(reason_->font())
                             .boundingRect(QRect(0, 0, 336, 60), Qt::TextWordWrap, reason_->text());
    // The wrapped reason takes the height it needs up to 60; the rest of a longer one is cut off.
    // The total adds 34 above it and 12 below, so a reason 30 high makes a toast of 76.
    const int h = std::min(60, int(std::ceil(double(needed.height()))));
    // Unflipped: reason at y 12, heading above it; in Qt's terms the heading
    // comes first.
    const int total = h + 46;
    heading_->setGeometry(12, 12, 336, 18);
    reason_->setGeometry(12, 34, 336, h);
    // Re-placed at its anchor, if it has one, so it stays attached.
    resize(Size{360, double(total)});
}

void RunToast::show(const std::string& heading, const std::string& reason,
                    const StartAnchor& anchor) {
    setTexts(heading, reason);
    onBar_ = anchor.onBar;
    if (isOpen())
        position(anchor.rect);
    else
        openOrMove(anchor.rect);
    // Numbers each showing, so that an earlier timer cannot close a later one: after a second call
    // the first timer holds 1 while `shown_` is 2, and it does nothing.
    const std::uint64_t showing = ++shown_;
    // The `QPointer` turns null if the toast is destroyed before the timer fires.
    desktop().after(hideAfter, [self = QPointer<RunToast>(this), showing] {
        if (self && self->shown_ == showing)
            self->close();
    });
}

} // namespace dovrane::start
