/*
 * Builds the menu's widgets once, then refills the app list on demand and passes what the user
 * does to `actions_`. Clicks arrive through lambdas, typing through textEdited and the command
 * keys through eventFilter; showRows, selectRow and setPowerShown change what is on screen. Row
 * indexes tie the two sides together: a view's place in `rowViews_` equals its row's place in the
 * list given to showRows, headers counted. showRows draws the icons in sight and leaves costly
 * ones further down to fillIcons, which works in later turns of the event loop.
 */
#include "start/views/StartMenuFlyout.h"

#include "DovraneKit/Product.h"
#include "start/views/SearchField.h"
#include "taskbar/views/BarView.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/ThinScrollBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace dovrane::start {

namespace {

// The content's parts in Qt's coordinates (y down) of the 360 x 540 view.
constexpr QRect fieldFrame{12, 12, 336, 32};
// The list ends at 48 + 444 = 492, where the separator begins: change the two together.
constexpr QRect listFrame{6, 48, 348, 444};
constexpr QRect separatorFrame{0, 492, 360, 1};
constexpr int bottomRowY = 500;
constexpr int headerHeight = 22;
constexpr int appHeight = 32;

QString localised(const char* text) {
    return QCoreApplication::translate("StartMenu", text);
}

QLabel* headerLabel(const ui::Palette& p, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui::systemFont(11, ui::Weight::medium));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, p.textDim);
    label->setPalette(colours);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

/// The user's picture as a 22-point disc, drawn at twice the points: their
/// own picture when they have one, else the person symbol.
std::optional<QImage> userDisc(const std::optional<std::string>& picture, const QColor& text) {
    QImage own;
    if (picture)
        own.load(QString::fromStdString(*picture));
    // No picture, a missing file and one that Qt can't read all leave the image null and end here.
    if (own.isNull())
        return ui::symbolImage("person.crop.circle.fill", 22, text, 2);
    QImage disc(44, 44, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    QPainter g(&disc);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath oval;
    oval.addEllipse(QRectF(0, 0, 44, 44));
    g.setClipPath(oval);
    // Filled, not stretched: the middle of a picture that is not square.
    const QImage square =
        own.scaled(44, 44, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // A 200 x 100 picture is scaled to 88 x 44 and drawn at x = -22, so 22 pixels are cut from
    // each side.
    g.drawImage(QPointF((44 - square.width()) / 2.0, (44 - square.height()) / 2.0), square);
    g.end();
    // Set only after the painting, which counts in pixels: 44 pixels at a ratio of 2 show as 22
    // points.
    disc.setDevicePixelRatio(2);
    return disc;
}

// A null symbol marks the place of the hairline; the title and action of such an entry are not
// read.
struct PowerEntry {
    const char* symbol;
    const char* title;
    PowerAction action;
};

} // namespace

// ---- PowerCard

PowerCard::PowerCard(const ui::Palette& palette, StartMenuActions& actions, QWidget* parent)
    : QWidget(parent)
    , actions_(actions) {
    card_ = new ui::CardView(palette, this);
    card_->onClickOutside = [this] { actions_.hidePowerMenu(); };
    list_ = new ui::FlippedView(card_);
    const PowerEntry entries[] = {
        {"moon", QT_TRANSLATE_NOOP("StartMenu", "Sleep"), PowerAction::sleep},
        {"lock", QT_TRANSLATE_NOOP("StartMenu", "Lock Screen"), PowerAction::lock},
        {nullptr, nullptr, PowerAction::lock},
        {"arrow.clockwise", QT_TRANSLATE_NOOP("StartMenu", "Restart…"), PowerAction::restart},
        {"power", QT_TRANSLATE_NOOP("StartMenu", "Shut Down…"), PowerAction::shutDown}};
    // `y` ends up as the list's height: 4 of padding, two entries to 56, 9 for the hairline to 65,
    // two entries to 117 and 4 of padding make 121. The card is then 169 high and starts at 540 -
    // 14 - 169 = 357.
    int y = 4;
    for (const PowerEntry& entry : entries) {
        if (!entry.symbol) {
            hairline_ = new ui::Hairline(palette, list_);
            hairline_->setGeometry(6, y + 4, 158, 1);
            y += 9;
            continue;
        }
        // The action is captured by value because `entries` is gone when the constructor returns,
        // long before a click.
        auto* button = new ui::FlyoutButton(
            palette, ui::symbolImage(entry.symbol, 14, palette.text), localised(entry.title),
            std::nullopt, [this, action = entry.action] { actions_.power(action); }, list_);
        button->pad = 10;
        button->setGeometry(4, y, 162, 26);
        entries_.push_back(button);
        y += 26;
    }
    y += 4;
    // The card is drawn around the list, which sits 24 points in from its
    // sides and 32 up from its bottom; the rest is its shadow's room.
    const int cardHeight = y + 48;
    card_->setGeometry(160, int(StartMenuFlyout::contentHeight) - 14 - cardHeight, 218, cardHeight);
    list_->setGeometry(24, cardHeight - 32 - y, 170, y);
    // The card starts hidden and shows only through setPowerShown.
    hide();
}

// The widget covers the whole content, so a press beside the card lands here. Accepting it keeps
// it from travelling on to the parent widget.
void PowerCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
    actions_.hidePowerMenu();
}

// ---- StartMenuFlyout

StartMenuFlyout::StartMenuFlyout(ui::Toolkit& toolkit, StartMenuActions& actions,
                                 const StartMenuUser& user)
    : Flyout(new QWidget, toolkit)
    , actions_(actions) {
    setWindowTitle("Start");
    QWidget* box = content();
    resize(Size{contentWidth, contentHeight});
    const ui::Palette& p = toolkit.palette;

    field_ = new SearchField(p, localised("Type to search apps"), "magnifyingglass", 0, box);
    field_->setGeometry(fieldFrame);

    scroll_ = new QScrollArea(box);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet("QScrollArea { background: transparent; }");
    scroll_->setVerticalScrollBar(new ui::ThinScrollBar(p));
    scroll_->setGeometry(listFrame);
    list_ = new ui::FlippedView;
    list_->resize(listFrame.width(), listFrame.height());
    scroll_->setWidget(list_);
    // After `setWidget`, which turns the filling on.
    list_->setAutoFillBackground(false);

    auto* separator = new ui::Hairline(p, box);
    separator->setGeometry(separatorFrame);

    // From the right: power, System Settings, settings, 2 points apart;
    // the user's button takes the rest.
    const auto iconButton = [&](const char* symbol, const QString& tooltip,
                                std::function<void()> click) {
        return new ui::FlyoutButton(p, ui::symbolImage(symbol, 14, p.text), QString(), tooltip,
                                    std::move(click), box);
    };
    power_ = iconButton("power", localised("Power"), [this] { actions_.powerButton(); });
    systemSettings_ = iconButton("gearshape", localised("System Settings"),
                                 [this] { actions_.systemSettingsButton(); });
    settings_ = iconButton("slider.horizontal.3",
                           localised("%1 Settings").arg(QString::fromStdString(Product::name())),
                           [this] { actions_.settingsButton(); });
    // `x` is the right edge still free. The buttons land at 320, 286 and 252, which leaves 250 for
    // the user's button: it is 250 - 8 - 2 = 240 wide and ends at 248.
    int x = 352;
    for (ui::FlyoutButton* button : {power_, systemSettings_, settings_}) {
        x -= 32;
        button->setGeometry(x, bottomRowY, 32, 32);
        x -= 2;
    }
    user_ = new ui::FlyoutButton(
        p, userDisc(user.picture, p.text), QString::fromStdString(user.fullName), std::nullopt,
        [this] { actions_.userButton(); }, box);
    user_->imageSize = QSizeF(22, 22);
    user_->pad = 6;
    // 2 points clear of the settings button, and 2 more to breathe.
    user_->setGeometry(8, bottomRowY, x - 8 - 2, 32);

    // The card is a sibling of the other widgets and as large as the content, so it must be on top
    // of them to catch the clicks meant to hide it.
    card_ = new PowerCard(p, actions_, box);
    card_->setGeometry(0, 0, int(contentWidth), int(contentHeight));
    card_->raise();

    QLineEdit* text = field_->text();
    text->installEventFilter(this);
    // textEdited, unlike textChanged, is not sent for changes made by the program, so clearText
    // does not report back to the actions as if the user had typed.
    connect(text, &QLineEdit::textEdited, this, [this] { actions_.textChanged(); });
}

StartMenuFlyout::~StartMenuFlyout() = default;

// The actions hear of the opening first; the focus moves to the field after whatever they do to
// the panel.
void StartMenuFlyout::willOpen() {
    actions_.willOpen();
    field_->text()->setFocus();
    // The accent line follows the focus only when the field is drawn.
    field_->update();
}

std::string StartMenuFlyout::text() const {
    return field_->text()->text().toStdString();
}

void StartMenuFlyout::clearText() {
    field_->text()->clear();
}

// Replaces the whole list. The old views are deleted at once, which also nulls the QPointers held
// by a fillIcons run still under way, and the selection is dropped because its index belonged to
// the old rows.
void StartMenuFlyout::showRows(const std::vector<StartMenuRow>& rows) {
    const ui::Palette& p = look();
    for (QWidget* view : rowViews_)
        delete view;
    rowViews_.clear();
    delete empty_;
    empty_ = nullptr;
    selected_.reset();

    const int width = scroll_->width();
    int y = 0;
    // Every app's icon drawn for a first opening kept the pointer waiting:
    // the rows below the fold get theirs on the next turns of the loop.
    LaterIcons later;
    // Headers and apps both add exactly one view, so `i` is right for openRow as well as for
    // `rowViews_`.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StartMenuRow& row = rows[i];
        if (row.header) {
            QLabel* label = headerLabel(p, localised(row.title.c_str()), list_);
            label->setGeometry(8, y + 8, width - 16, 14);
            // A child added to a parent that is already visible stays hidden until it is shown.
            label->show();
            rowViews_.push_back(label);
            y += headerHeight;
            continue;
        }
        // An icon is drawn now if its row starts in the first screenful or its image is already
        // made. With one header on top, the 14th app starts at 22 + 13 * 32 = 438, inside the 444
        // points, and the 15th at 470 waits.
        const bool now = y < scroll_->height() || taskbar::BarView::iconImageMade(row.icon, 20);
        auto* button = new ui::FlyoutButton(
            p, now ? taskbar::BarView::iconImage(row.icon, 20) : std::nullopt,
            QString::fromStdString(row.title), std::nullopt, [this, i] { actions_.openRow(i); },
            list_);
        if (!now)
            later.emplace_back(button, *row.icon);
        button->imageSize = QSizeF(20, 20);
        button->setGeometry(0, y, width, appHeight);
        button->show();
        rowViews_.push_back(button);
        y += appHeight;
    }
    if (rows.empty()) {
        empty_ = headerLabel(p, localised("No apps match"), list_);
        empty_->setGeometry(8, 8, width - 16, 14);
        empty_->show();
        y = 26;
    }
    // The scroll view draws no frame: its content is its whole height.
    list_->resize(width, std::max(scroll_->height(), y));
    // Each refill starts from the top, wherever the previous rows had been scrolled to.
    scroll_->verticalScrollBar()->setValue(0);
    if (!later.empty())
        fillIcons(std::move(later));
}

// Takes the waiting icons by value and hands the rest on to a new zero timer, so events get their
// turn between batches. With `this` as the timer's context, nothing runs once the flyout is
// destroyed.
void StartMenuFlyout::fillIcons(LaterIcons later) {
    QTimer::singleShot(0, this, [this, later = std::move(later)]() mutable {
        constexpr std::size_t perTurn = 4;
        // Ten waiting icons take three turns: 4, 4 and 2.
        const std::size_t n = std::min(perTurn, later.size());
        for (std::size_t i = 0; i < n; ++i)
            // A row the list has let go of since needs none.
            if (const auto& [button, icon] = later[i]; button) {
                button->image = taskbar::BarView::iconImage(icon, 20);
                button->update();
            }
        later.erase(later.begin(), later.begin() + std::ptrdiff_t(n));
        if (!later.empty())
            fillIcons(std::move(later));
    });
}

// Moves the highlight and scrolls as little as needed to show the row. No row, an index past the
// end or a header's index clears the old highlight and sets no new one.
void StartMenuFlyout::selectRow(std::optional<std::size_t> row) {
    // The stored index may be out of range, as it is kept below before it is checked.
    if (selected_ && *selected_ < rowViews_.size())
        if (auto* button = qobject_cast<ui::FlyoutButton*>(rowViews_[*selected_]))
            button->setSelected(false);
    selected_ = row;
    if (!row || *row >= rowViews_.size())
        return;
    auto* button = qobject_cast<ui::FlyoutButton*>(rowViews_[*row]);
    if (!button)
        return;
    button->setSelected(true);
    // The header above a row comes into view with it.
    QRect shown = button->geometry();
    // A view that is not a button is a header.
    if (*row > 0 && !qobject_cast<ui::FlyoutButton*>(rowViews_[*row - 1]))
        shown = shown.united(rowViews_[*row - 1]->geometry());
    // QRect::bottom() is the last line inside the rectangle, hence the + 1. A row at 470 ends at
    // 502, so in a 444-point view scrolled to 0 the bar moves to 58. A row above the view is put
    // at its top edge instead.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int visible = scroll_->height();
    if (shown.top() < bar->value())
        bar->setValue(shown.top());
    else if (shown.bottom() + 1 > bar->value() + visible)
        bar->setValue(shown.bottom() + 1 - visible);
}

// Keeps the card and the power button's open look in step.
void StartMenuFlyout::setPowerShown(bool shown) {
    card_->setVisible(shown);
    if (shown)
        card_->raise();
    power_->setOpen(shown);
}

// Turns the command keys typed in the field into StartKey values. Returning true keeps the key
// from the line edit, so text keys must get false or typing would stop.
bool StartMenuFlyout::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_->text() || event->type() != QEvent::KeyPress)
        return Flyout::eventFilter(watched, event);
    std::optional<StartKey> key;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = StartKey::enter;
        break;
    case Qt::Key_Escape:
        key = StartKey::escape;
        break;
    case Qt::Key_Down:
        key = StartKey::down;
        break;
    case Qt::Key_Up:
        key = StartKey::up;
        break;
    default:
        break;
    }
    if (!key)
        return false;
    // The answer decides whether the field still gets the key: an arrow the actions decline goes
    // on to the line edit.
    const bool handled = actions_.keyCommand(*key);
    // Read after keyCommand, since that call may have closed the menu: reopenAtOnce is for an
    // escape that leaves it closed, not for one that only hid something inside it.
    if (*key == StartKey::escape && !isOpen())
        reopenAtOnce();
    return handled;
}

} // namespace dovrane::start
