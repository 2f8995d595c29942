#pragma once

// The sound entry of every bar's notification area: a speaker symbol that
// follows the volume and mute of the default output device, and the volume
// flyout (`VolumeView`) with the output-device list, mute and a slider.
// Core Audio is asked through the tray's devices: while started the item
// listens to the system's default device and to the current device's volume
// and mute, moving its volume and mute listeners when the default device
// changes; the device list is watched only while the flyout is open, and
// only the latest of its background loads reaches the flyout.
//
// Every listener is an owning registration: stop or the item's destruction
// removes it, so a notice that arrives later finds nothing to call.
//
// Main thread only.

#include "tray/TrayDevices.h"
#include "ui/Desktop.h"
#include "ui/Flyout.h"
#include "ui/FlyoutControls.h"
#include "ui/TrayItem.h"

#include <QLabel>
#include <QSlider>
#include <memory>
#include <optional>
#include <vector>

namespace dovrane::tray {

/// The volume slider drawn in the bar theme's colours: a 4-pt track, the
/// filled part in the accent (in `textDim` while disabled), a white knob.
class VolumeSlider : public QSlider {
    Q_OBJECT

public:
    /// `palette` is the toolkit's, read as the slider paints.
    explicit VolumeSlider(const ui::Palette& palette, QWidget* parent = nullptr);

    /// 0 to 1, at the slider's resolution.
    float level() const;
    void setLevel(float level);
    /// The user is dragging the knob.
    bool isHighlighted() const { return isSliderDown(); }

    static constexpr int steps = 10000;

protected:
    void paintEvent(QPaintEvent* event) override;
    // As a Mac slider: a press on the track puts the knob's centre under the
    // pointer, a press on the knob keeps the pointer where it took the knob,
    // and the knob follows until the release.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static constexpr double knob = 16;
    /// The knob centre's x for a value, and the value for a centre's x.
    double centreX(int value) const;
    int valueAt(double centreX) const;

    const ui::Palette& palette_;
    double grip_ = 0;
};

/// The content of the sound item's flyout: the output button naming the
/// current device, which expands into the device list; below it the mute
/// button, the slider and the volume in per cent. It knows nothing of Core
/// Audio: the item pushes state in and hears the user through the callbacks.
class VolumeView : public ui::FlippedView {
    Q_OBJECT

public:
    explicit VolumeView(const ui::Palette& palette);

    std::function<void(float)> onVolume = [](float) {};
    std::function<void()> onMute = [] {};
    std::function<void(std::uint32_t)> onPick = [](std::uint32_t) {};
    std::function<void()> onResize = [] {};

    bool listShown = false;

    void update(std::optional<float> volume, bool muted);
    void setDevices(std::vector<OutputDevice> devices, std::uint32_t current);
    void relayout();

    const std::vector<OutputDevice>& devices() const { return devices_; }
    std::uint32_t current() const { return current_; }
    ui::FlyoutButton& output() const { return *output_; }
    ui::FlyoutButton& mute() const { return *mute_; }
    VolumeSlider& slider() const { return *slider_; }
    QLabel& value() const { return *value_; }
    const std::vector<ui::FlyoutButton*>& rows() const { return rows_; }
    /// The mute button's symbol, as last chosen.
    const std::string& muteSymbol() const { return muteSymbol_; }

    static constexpr double pad = 12;

private:
    const ui::Palette& palette_;
    void sliderMoved();
    ui::FlyoutButton* deviceRow(const OutputDevice& device);

    std::vector<OutputDevice> devices_;
    std::uint32_t current_ = 0;
    ui::FlyoutButton* output_;
    std::vector<ui::FlyoutButton*> rows_;
    ui::FlyoutButton* mute_;
    VolumeSlider* slider_;
    QLabel* value_;
    std::string muteSymbol_;
};

class SoundItem : public ui::TrayItem {
    Q_OBJECT

public:
    SoundItem(ui::Toolkit& toolkit, TrayDevices& devices, QWidget* parent = nullptr);
    ~SoundItem() override;

    void start() override;
    void stop() override;
    /// Re-reads volume and mute of the current device; sets the symbol and
    /// the panel.
    void refresh();
    /// A 4-byte output-scope property of `object`; none when the object
    /// lacks it or the read fails.
    std::optional<std::uint32_t> outputProperty(std::uint32_t object, const AudioAddress& address);
    void setVolume(float value);
    void toggleMute();
    void setDefaultOutput(std::uint32_t id);
    /// Starts a background load of the device list; only the latest load
    /// reaches the panel.
    void reloadDevices();
    /// The click: refreshes, collapses the list, reloads it and toggles the
    /// flyout (guarded).
    void toggleFlyout();

    bool isStarted() const { return listening_; }
    std::uint32_t device() const { return device_; }
    std::int64_t loads() const { return loads_; }
    bool watchingDeviceList() const { return bool(devicesWatch_); }
    VolumeView& panel() const { return *panel_; }
    /// None until the first click.
    ui::Flyout* flyout() const { return flyout_.get(); }

private:
    struct Listening {
        std::uint32_t object;
        AudioAddress address;
        Registration registration;
    };

    void listen(std::uint32_t object, const AudioAddress& address);
    void outputChanged();
    void openChanged();
    void watchDeviceList(bool on);
    void fitFlyout();
    std::uint32_t readDefaultOutput();

    TrayDevices& devices_;
    ui::Desktop& desktop_;
    /// The panel until the flyout takes it; the flyout owns it then.
    std::unique_ptr<VolumeView> ownedPanel_;
    VolumeView* panel_;
    std::unique_ptr<ui::Flyout> flyout_;
    std::uint32_t device_ = 0;
    std::vector<Listening> listening_list_;
    /// The shared listener exists: the item is started.
    bool listening_ = false;
    Registration devicesWatch_;
    std::int64_t loads_ = 0;
};

} // namespace dovrane::tray
