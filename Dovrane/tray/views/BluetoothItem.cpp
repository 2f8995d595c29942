/*
 * Draws a rune for the bar and keeps a flyout of paired devices that can be connected and
 * disconnected. reload reads the devices into rows_, and render rebuilds the widgets from rows_. A
 * click on a row runs toggleConnection, which keeps the address in busy_ until the completion
 * arrives; reload copies that mark into the row.
 */
#include "tray/views/BluetoothItem.h"

#include "DovraneKit/Text.h"
#include "DovraneKit/Tray.h"
#include "tray/views/Anchor.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

namespace dovrane::tray {

namespace {

/// A small spinning indicator: a ring of twelve ticks that turns while shown.
class BluetoothSpinner : public QWidget {
public:
    BluetoothSpinner(const ui::Palette& palette, QWidget* parent)
        : QWidget(parent)
        , palette_(palette) {
        // Twelve steps of 83 ms make about one turn a second.
        startTimer(83);
    }

protected:
    void timerEvent(QTimerEvent*) override {
        step_ = (step_ + 1) % 12;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        QColor tick = palette_.text;
        for (int i = 0; i < 12; ++i) {
            // Opacity rises clockwise from the tick at step_ to the one just before it. With step_
            // at 3, tick 3 has 0.15, tick 4 about 0.23 and tick 2 the full 1.0.
            tick.setAlphaF(float(0.15 + 0.85 * double((i - step_ + 12) % 12) / 11.0));
            painter.setPen(QPen(tick, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -4), QPointF(0, -7));
            painter.rotate(30);
        }
    }

private:
    const ui::Palette& palette_;
    int step_ = 0;
};

} // namespace

QImage BluetoothItem::glyph(const QColor& colour) {
    const double scale = 2;
    QImage image(int(10 * scale), int(16 * scale), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so the drawing below is in points: 20 by 32 pixels become 10
    // by 16.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The rune's points, y up as drawn on a Mac.
    const QPointF points[] = {{1, 4.5}, {9, 11.5}, {5, 15}, {5, 1}, {9, 4.5}, {1, 11.5}};
    QPainterPath path;
    for (std::size_t i = 0; i < std::size(points); ++i) {
        // Image y runs down, so the first point (1, 4.5) lands at (1, 11.5).
        const QPointF p(points[i].x(), 16 - points[i].y());
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    painter.drawPath(path);
    return image;
}

BluetoothItem::BluetoothItem(ui::Toolkit& toolkit, TrayDevices& devices, QWidget* parent)
    : ui::TrayItem(toolkit, parent)
    , devices_(devices)
    , desktop_(toolkit.desktop)
    , ownedList_(std::make_unique<ui::FlippedView>())
    , list_(ownedList_.get()) {
    setImage(glyph(look().text));
    setAccessibleName(tr("Bluetooth"));
    onClick = [this] { toggleFlyout(); };
}

BluetoothItem::~BluetoothItem() = default;

// A connection change under way is left to finish; its completion still clears busy_.
void BluetoothItem::stop() {
    if (flyout_)
        flyout_->close();
}

void BluetoothItem::toggleFlyout() {
    if (!flyout_) {
        // The list is handed to the flyout here, leaving ownedList_ empty; list_ goes on pointing
        // at the same widget, so render works before and after.
        flyout_ = std::make_unique<ui::Flyout>(ownedList_.release(), toolkit());
        flyout_->onOpenChange = [weak = QPointer<BluetoothItem>(this)] {
            if (weak)
                weak->setOpen(weak->flyout_->isOpen());
        };
    }
    reload();
    flyout_->toggle(screenAnchor(*this, rect()), true);
}

void BluetoothItem::reload() {
    rows_.clear();
    // No answer from pairedDevices leaves rows_ empty, which render shows as no paired devices.
    if (const auto paired = devices_.pairedDevices())
        for (const PairedDevice& device : *paired) {
            const std::string address = device.address.value_or("");
            rows_.push_back({device.name.value_or(address), address,
                             std::string(bluetoothSymbol(device.major, device.minor)),
                             device.connected, busy_.contains(address)});
        }
    std::stable_sort(rows_.begin(), rows_.end(), [](const Paired& a, const Paired& b) {
        return text::finderOrder(a.name, b.name) < 0;
    });
    render();
}

void BluetoothItem::render() {
    // Deletion waits for the event loop, so the old rows are hidden now; otherwise they would
    // share the list with the new ones.
    for (QWidget* child : list_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    const ui::Palette& palette = look();
    double y = 6;
    for (const Paired& row : rows_) {
        auto* button =
            new ui::FlyoutButton(palette, ui::symbolImage(row.symbol, 14, palette.text),
                                 QString::fromStdString(row.name), std::nullopt, {}, list_);
        button->setGeometry(6, int(y), 288, 32);
        // A busy row that reads as connected is taken to be disconnecting, any other to be
        // connecting. The spinner starts at 264, which is 24 short of the button's edge at 288.
        if (row.busy) {
            auto* spinner = new BluetoothSpinner(palette, button);
            spinner->setGeometry(264, 8, 16, 16);
            button->accessoryWidth = 24;
            button->setAccessibleDescription(row.connected ? tr("Disconnecting…")
                                                           : tr("Connecting…"));
        } else {
            const QString state = row.connected ? tr("Connected") : tr("Not connected");
            button->setCaption(state);
            button->setAccessibleDescription(state);
        }
        // The render this leads to retires the clicked button only once
        // its click is over (deleteLater).
        button->onClick = [weak = QPointer<BluetoothItem>(this), address = row.address] {
            if (weak)
                weak->toggleConnection(address);
        };
        // A child added to a parent already on screen stays invisible until it is shown.
        button->show();
        y += 32;
    }
    if (rows_.empty()) {
        auto* none = new ui::FlyoutButton(palette, std::nullopt, tr("No paired devices"),
                                          std::nullopt, {}, list_);
        none->titleColour = palette.textDim;
        none->setGeometry(6, 6, 288, 32);
        none->show();
        y = 38;
    }
    auto* line = new ui::Hairline(palette, list_);
    line->setGeometry(8, int(y + 4), 284, 1);
    line->show();
    auto* settings = new ui::FlyoutButton(palette, std::nullopt, tr("Bluetooth settings…"),
                                          std::nullopt, {}, list_);
    settings->titleColour = palette.accentColour();
    settings->setGeometry(6, int(y + 9), 288, 32);
    settings->onClick = [weak = QPointer<BluetoothItem>(this)] {
        if (weak)
            weak->openSettings();
    };
    settings->show();
    // Three devices leave y at 6 + 3 * 32 = 102: the line sits at 106, the settings row at 111,
    // and the height is 149.
    const double h = y + 9 + 32 + 6;
    if (flyout_)
        flyout_->resize({300, h});
    else
        list_->resize(300, int(h));
}

void BluetoothItem::toggleConnection(const std::string& address) {
    if (busy_.contains(address))
        return;
    // busy_ is marked only after a successful start, so the completion has to come after this call
    // returns; run inside it, the erase would come first and the row would stay busy.
    const bool started =
        devices_.toggleConnection(address, [weak = QPointer<BluetoothItem>(this), address] {
            if (!weak)
                return;
            weak->busy_.erase(address);
            // A closed flyout needs no reload, since toggleFlyout reads the devices again.
            if (weak->flyout_ && weak->flyout_->isOpen())
                weak->reload();
        });
    if (!started)
        return;
    busy_.insert(address);
    reload();
}

void BluetoothItem::openSettings() {
    if (flyout_)
        flyout_->close();
    devices_.openURL("x-apple.systempreferences:com.apple.BluetoothSettings");
}

} // namespace dovrane::tray
