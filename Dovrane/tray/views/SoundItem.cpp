/*
 * Shows the output device's volume and mute in the tray and lets the user change them in a flyout.
 * State flows one way: an audio notice reaches outputChanged, refresh reads the device, and the
 * result sets the tray symbol and the panel. User input flows the other way, from the slider and
 * buttons through the panel's callbacks into writes to the device, whose notices then bring the
 * new state back. The device list travels separately, through numbered background loads. The panel
 * exists from construction, while the flyout that takes it over is made at the first click.
 */
#include "tray/views/SoundItem.h"

#include "DovraneKit/Tray.h"
#include "tray/views/Anchor.h"
#include "ui/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <bit>
#include <cmath>

namespace dovrane::tray {

namespace {

std::optional<QImage> soundSymbol(const std::string& name, const QColor& colour) {
    return ui::symbolImage(name, 14, colour);
}

} // namespace

// ---------------------------------------------------------------- slider

VolumeSlider::VolumeSlider(const ui::Palette& palette, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , palette_(palette) {
    setRange(0, steps);
    // With tracking on, the value changes during the drag, so the volume follows the knob and not
    // just its release.
    setTracking(true);
}

float VolumeSlider::level() const {
    return float(value()) / float(steps);
}

void VolumeSlider::setLevel(float level) {
    // Without the blocker a level read from the device would come back through valueChanged and
    // sliderMoved, and be written to the device again. A level of 0.375 becomes value 3750.
    const QSignalBlocker quiet(this);
    setValue(int(std::lround(double(std::clamp(level, 0.0f, 1.0f)) * steps)));
}

void VolumeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::Palette& p = palette_;
    // The knob travels between its own half-widths at either end.
    const QRectF bar(knob / 2, 0, width() - knob, height());
    const double midY = bar.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.sliderTrack);
    painter.drawRoundedRect(QRectF(bar.left(), midY - 2, bar.width(), 4), 2, 2);
    const double centreX = this->centreX(value());
    const double filled = std::max(centreX - bar.left(), 0.0);
    painter.setBrush(isEnabled() ? p.accentColour() : p.textDim);
    painter.drawRoundedRect(QRectF(bar.left(), midY - 2, filled, 4), 2, 2);
    // The knob with its soft shadow, one point below.
    painter.setBrush(p.sliderKnobShadow);
    painter.drawEllipse(QRectF(centreX - knob / 2 - 1, midY - knob / 2, knob + 2, knob + 2));
    painter.setBrush(p.sliderKnobShadowInner);
    painter.drawEllipse(
        QRectF(centreX - knob / 2 - 0.5, midY - knob / 2 + 0.5, knob + 1, knob + 1));
    painter.setBrush(p.sliderKnob);
    painter.drawEllipse(QRectF(centreX - knob / 2, midY - knob / 2, knob, knob));
}

// At width 216 the knob travels 200, so value 5000 puts its centre at 8 + 100 = 108; valueAt turns
// 108 back into 5000.
double VolumeSlider::centreX(int value) const {
    return knob / 2 + (width() - knob) * double(value) / steps;
}

int VolumeSlider::valueAt(double centreX) const {
    const double travel = width() - knob;
    // With no room to travel the value stays as it is, which also avoids dividing by zero. Beyond
    // either end the clamp below holds the result at 0 or the full step count.
    if (travel <= 0)
        return value();
    return int(std::lround(std::clamp((centreX - knob / 2) / travel, 0.0, 1.0) * steps));
}

void VolumeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    const double x = event->position().x();
    const double offset = x - centreX(value());
    // With the knob's centre at 108 and a width of 216, a press at 112 stores a grip of 4 and
    // leaves the value alone. A press at 150 misses the knob, so the grip is 0 and the centre
    // jumps there, value 7100.
    grip_ = std::abs(offset) <= knob / 2 ? offset : 0;
    // Set before the value, so that a device notice answering this change finds the slider
    // highlighted and VolumeView::update leaves the knob to the user.
    setSliderDown(true);
    setValue(valueAt(x - grip_));
    event->accept();
}

void VolumeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setValue(valueAt(event->position().x() - grip_));
    event->accept();
}

void VolumeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderDown(false);
    event->accept();
}

// ---------------------------------------------------------------- volume view

VolumeView::VolumeView(const ui::Palette& palette)
    : palette_(palette) {
    const ui::Palette& p = palette_;
    setGeometry(0, 0, 300, 96);
    output_ = new ui::FlyoutButton(p, std::nullopt, QString(), std::nullopt, {}, this);
    output_->font = ui::systemFont(12);
    output_->titleColour = p.textDim;
    output_->trailingImage = ui::symbolImage("chevron.down", 10, p.textDim);
    output_->pad = 6;
    output_->onClick = [this] {
        // The flag is the whole state of the list; relayout makes or removes the rows from it.
        listShown = !listShown;
        relayout();
    };
    mute_ = new ui::FlyoutButton(p, std::nullopt, QString(), tr("Mute"), {}, this);
    mute_->onClick = [this] { onMute(); };
    slider_ = new VolumeSlider(p, this);
    connect(slider_, &QSlider::valueChanged, this, [this] { sliderMoved(); });
    value_ = new QLabel(this);
    value_->setFont(ui::systemFont(15, ui::Weight::regular, true));
    QPalette colours = value_->palette();
    colours.setColor(QPalette::WindowText, p.textStrong);
    value_->setPalette(colours);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Comes last because it places every child made above. The collapsed layout is 96 high, the
    // height already set, so no resize is reported.
    relayout();
}

void VolumeView::sliderMoved() {
    onVolume(slider_->level());
}

// Without a volume the slider is disabled, keeps its last position, and the label shows a dash.
// During a drag the knob is left alone but the label still follows the device: 0.375 reads 38.
void VolumeView::update(std::optional<float> volume, bool muted) {
    slider_->setEnabled(volume.has_value());
    if (!volume) {
        value_->setText(QString(QChar(0x2013)));
    } else {
        if (!slider_->isHighlighted())
            slider_->setLevel(*volume);
        value_->setText(QString::number(std::lround(double(*volume) * 100)));
    }
    // Mute comes first here; the tray's symbol asks for the volume first.
    muteSymbol_ = muted     ? "speaker.slash.fill"
                  : !volume ? "speaker.wave.3.fill"
                            : std::string(volumeSymbol(*volume, false));
    mute_->image = soundSymbol(muteSymbol_, palette_.text);
    mute_->QWidget::update();
}

void VolumeView::setDevices(std::vector<OutputDevice> devices, std::uint32_t current) {
    // Loads often bring the same list; returning here keeps the rows, one of which may be under
    // the pointer, from being rebuilt.
    if (devices == devices_ && current == current_)
        return;
    devices_ = std::move(devices);
    current_ = current;
    relayout();
}

ui::FlyoutButton* VolumeView::deviceRow(const OutputDevice& device) {
    const bool isCurrent = device.id == current_;
    // Every row keeps the checkmark's room, drawn clear when not current.
    const QColor tick = isCurrent ? palette_.text : palette_.hiddenTick;
    auto* row = new ui::FlyoutButton(palette_, soundSymbol("checkmark", tick),
                                     QString::fromStdString(device.name), std::nullopt, {}, this);
    if (isCurrent)
        row->setAccessibleDescription(tr("Selected"));
    // The row keeps a copy of the id, since the device list may be replaced while the row exists.
    // The exchange collapses the list only if the pick has not already led to that.
    row->onClick = [this, id = device.id] {
        onPick(id);
        if (std::exchange(listShown, false))
            relayout();
    };
    return row;
}

void VolumeView::relayout() {
    const double W = width();
    QString title = tr("Output");
    for (const OutputDevice& d : devices_)
        if (d.id == current_) {
            title = QString::fromStdString(d.name);
            break;
        }
    output_->setTitle(title);
    output_->setOpen(listShown);
    const double p = output_->pad;
    // With both pads at their values, x is 12 - 6 = 6 and the width 300 - 24 + 6 = 282, so the
    // right edge stays 12 from the view's edge.
    output_->setGeometry(int(pad - p), int(pad), int(W - 2 * pad + p), 32);

    // A row may be the one being clicked: it goes once its click is over.
    for (ui::FlyoutButton* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    // QRect's bottom is one less than top plus height, hence the 1. The button ends at 44, so y is
    // 48; collapsed, the controls start at 52 and the view is 96 high. Two rows move y to 112, the
    // controls to 120 and the height to 164.
    double y = output_->geometry().bottom() + 1 + 4;
    if (listShown)
        for (const OutputDevice& d : devices_) {
            ui::FlyoutButton* row = deviceRow(d);
            row->setGeometry(4, int(y), int(W - 8), 32);
            row->show();
            rows_.push_back(row);
            y += 32;
        }
    const double top = rows_.empty() ? y + 4 : y + 8;
    mute_->setGeometry(int(pad), int(top), 32, 32);
    const double labelX = W - pad - 30;
    value_->setGeometry(int(labelX), int(top + 6), 30, 20);
    const double sliderX = mute_->geometry().right() + 1 + 10;
    slider_->setGeometry(int(sliderX), int(top), int(labelX - 10 - sliderX), 32);

    const double H = top + 32 + 12;
    // The callback runs only for a real change of height, as it makes the flyout resize.
    if (int(H) != height()) {
        resize(width(), int(H));
        onResize();
    }
}

// ---------------------------------------------------------------- the item

SoundItem::SoundItem(ui::Toolkit& toolkit, TrayDevices& devices, QWidget* parent)
    : ui::TrayItem(toolkit, parent)
    , devices_(devices)
    , desktop_(toolkit.desktop)
    , ownedPanel_(std::make_unique<VolumeView>(toolkit.palette))
    , panel_(ownedPanel_.get()) {
    setSymbol("speaker.wave.2.fill");
    setAccessibleName(tr("Sound"));
    onClick = [this] { toggleFlyout(); };
    panel_->onVolume = [this](float value) { setVolume(value); };
    panel_->onMute = [this] { toggleMute(); };
    panel_->onResize = [this] { fitFlyout(); };
    panel_->onPick = [this](std::uint32_t id) { setDefaultOutput(id); };
}

SoundItem::~SoundItem() {
    // Registrations go before the views they would reach.
    listening_list_.clear();
    devicesWatch_.release();
}

// A failed read counts as device 0, which is also the value before the first start.
std::uint32_t SoundItem::readDefaultOutput() {
    return devices_.audioRead(audio::systemObject, audio::defaultOutput).value_or(0);
}

void SoundItem::listen(std::uint32_t object, const AudioAddress& address) {
    if (!listening_)
        return;
    listening_list_.push_back(
        {object, address, devices_.audioListen(object, address, [weak = QPointer<SoundItem>(this)] {
             if (weak)
                 weak->outputChanged();
         })});
}

void SoundItem::start() {
    if (listening_)
        return;
    // Must precede the listen calls, which do nothing while this is false.
    listening_ = true;
    // Listening begins before the device is read, so a change between the two steps still brings a
    // notice.
    listen(audio::systemObject, audio::defaultOutput);
    device_ = readDefaultOutput();
    listen(device_, audio::volume);
    listen(device_, audio::mute);
    refresh();
    reloadDevices();
}

void SoundItem::stop() {
    if (flyout_)
        flyout_->close();
    // Called even though closing the flyout may already have ended the watch; a second release
    // through here is expected.
    watchDeviceList(false);
    listening_list_.clear();
    listening_ = false;
}

std::optional<std::uint32_t> SoundItem::outputProperty(std::uint32_t object,
                                                       const AudioAddress& address) {
    if (!devices_.audioHasProperty(object, address))
        return std::nullopt;
    return devices_.audioRead(object, address);
}

// The default-device, volume and mute listeners all end here. Comparing the default device with
// the stored one tells whether listeners must move; otherwise a refresh is enough.
void SoundItem::outputChanged() {
    const std::uint32_t now = readDefaultOutput();
    if (now != device_) {
        // Runs while device_ still holds the old id, which selects the entries to drop; the system
        // object's listener stays.
        std::erase_if(listening_list_, [this](const Listening& l) { return l.object == device_; });
        device_ = readDefaultOutput();
        listen(device_, audio::volume);
        listen(device_, audio::mute);
        reloadDevices();
    }
    refresh();
}

// The volume arrives as the raw bits of a float, so 0x3F000000 means 0.5. A device without a
// readable mute counts as not muted.
void SoundItem::refresh() {
    const auto bits = outputProperty(device_, audio::volume);
    const auto m = outputProperty(device_, audio::mute);
    const bool muted = m && *m != 0;
    const std::optional<float> v =
        bits ? std::optional<float>(std::bit_cast<float>(*bits)) : std::nullopt;
    setSymbol(v ? std::string(volumeSymbol(*v, muted)) : "speaker.wave.3.fill");
    panel_->update(v, muted);
}

void SoundItem::setVolume(float value) {
    devices_.audioWrite(device_, audio::volume, std::bit_cast<std::uint32_t>(value));
    // Raising the volume also unmutes, while dragging to zero leaves mute as it was.
    if (value > 0)
        devices_.audioWrite(device_, audio::mute, 0);
}

void SoundItem::toggleMute() {
    const auto m = devices_.audioRead(device_, audio::mute);
    // An unreadable mute counts as off, so the write asks for mute.
    devices_.audioWrite(device_, audio::mute, !m || *m == 0 ? 1 : 0);
}

void SoundItem::setDefaultOutput(std::uint32_t id) {
    devices_.setDefaultOutputDevice(id);
}

void SoundItem::reloadDevices() {
    // If loads 5 and 6 are both running, only 6 matches the counter; 5 is dropped even when it
    // finishes last.
    const std::int64_t token = ++loads_;
    devices_.loadOutputDevices([weak = QPointer<SoundItem>(this),
                                token](std::vector<OutputDevice> list, std::uint32_t current) {
        if (weak && token == weak->loads_)
            weak->panel_->setDevices(std::move(list), current);
    });
}

void SoundItem::toggleFlyout() {
    refresh();
    if (panel_->listShown) {
        panel_->listShown = false;
        panel_->relayout();
    }
    reloadDevices();
    if (!flyout_) {
        // Ownership passes to the flyout once; panel_ keeps pointing at the same view, so the
        // other methods need not care who owns it.
        flyout_ = std::make_unique<ui::Flyout>(ownedPanel_.release(), toolkit());
        flyout_->onOpenChange = [weak = QPointer<SoundItem>(this)] {
            if (weak)
                weak->openChanged();
        };
    }
    flyout_->toggle(screenAnchor(*this, rect()), true);
}

void SoundItem::openChanged() {
    setOpen(flyout_->isOpen());
    watchDeviceList(flyout_->isOpen());
}

void SoundItem::watchDeviceList(bool on) {
    // Repeated calls with true keep the existing registration instead of adding another.
    if (on && !devicesWatch_)
        devicesWatch_ = devices_.audioListen(audio::systemObject, audio::devices,
                                             [weak = QPointer<SoundItem>(this)] {
                                                 if (weak)
                                                     weak->reloadDevices();
                                             });
    else if (!on)
        devicesWatch_.release();
}

void SoundItem::fitFlyout() {
    if (flyout_)
        flyout_->resize({double(panel_->width()), double(panel_->height())});
}

} // namespace dovrane::tray
