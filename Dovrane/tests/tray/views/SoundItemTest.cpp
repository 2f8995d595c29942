// The sound item and its volume flyout: the symbol table, the listeners it
// holds while started and how they follow a change of the default output
// device, loads of the device list that finish out of order, the slider and
// mute writes, the list watched only while the flyout is open, an item torn
// down while started; the volume view's sizes, labels and slider, and
// pictures of the flyout.

#include "tray/views/SoundItem.h"

#include "FakeDevices.h"
#include "FakeTray.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace dovrane::tray {
namespace {

using testing::FakeDevices;
using ui::testing::FakeDesktop;

using Listened = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Two output devices stand ready: 41, the default, at half volume and not muted, and 42 at a
// quarter and muted, so a switch between them shows in the symbol. The members outlive an item
// made in a test body, which matters because giving up a registration erases its entry in
// `devices`.
struct SoundTest : ::testing::Test {
    SoundTest() {
        devices.setDefault(41);
        devices.setVolume(41, 0.5f);
        devices.setMute(41, false);
        devices.setVolume(42, 0.25f);
        devices.setMute(42, true);
    }

    FakeDesktop desktop;
    FakeDevices devices;
    QWidget bar;

    // The listeners expected for a device. listening() goes by ascending registration number, so a
    // comparison checks the order too: the system's listener first, then volume, then mute. Scopes
    // are not compared.
    static Listened on(std::uint32_t device) {
        return {{audio::systemObject, audio::defaultOutput.selector},
                {device, audio::volume.selector},
                {device, audio::mute.selector}};
    }
    // Presses and releases the left button at the widget's centre. sendEvent delivers at once, so
    // the handlers have run when this returns.
    static void click(QWidget& w) {
        if (w.size().isEmpty())
            w.resize(40, 40); // as the bar lays an item out
        const QPointF at(w.width() / 2.0, w.height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &down);
        // A release lists the buttons still held afterwards, hence none here, while the press
        // above lists the left one.
        QMouseEvent up(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &up);
    }
};

TEST_F(SoundTest, SymbolsOfTheTrayAndOfTheMuteButton) {
    // Each row gives what the device reports, then the tray symbol, the mute button's symbol and
    // the label. The symbol goes by the volume itself and not by the rounded label: 0.004 reads
    // "0" yet keeps one wave, while 0.0 gets the slash.
    const struct {
        std::optional<float> volume;
        std::optional<bool> muted;
        const char* tray;
        const char* mute;
        const char* label;
    } cases[] = {
        {0.5f, true, "speaker.slash.fill", "speaker.slash.fill", "50"},
        {0.34f, false, "speaker.wave.2.fill", "speaker.wave.2.fill", "34"},
        {0.67f, false, "speaker.wave.3.fill", "speaker.wave.3.fill", "67"},
        {0.0f, false, "speaker.slash.fill", "speaker.slash.fill", "0"},
        {0.004f, std::nullopt, "speaker.wave.1.fill", "speaker.wave.1.fill", "0"},
        // The tray asks for the volume first, the mute button for mute.
        {std::nullopt, true, "speaker.wave.3.fill", "speaker.slash.fill", "\u2013"},
        {std::nullopt, std::nullopt, "speaker.wave.3.fill", "speaker.wave.3.fill", "\u2013"},
    };
    SoundItem item(desktop.toolkit, devices, &bar);
    item.start();
    // One started item goes through all the rows. The setters only change the stored properties
    // and tell no listener, so refresh() is what makes the item read them. An empty optional
    // erases the property, as on a device without that control.
    for (const auto& c : cases) {
        devices.setVolume(41, c.volume);
        devices.setMute(41, c.muted);
        item.refresh();
        EXPECT_EQ(item.symbolName(), c.tray) << c.label;
        EXPECT_EQ(item.panel().muteSymbol(), c.mute) << c.label;
        EXPECT_EQ(item.panel().value().text().toStdString(), c.label);
        // Only the presence of a volume enables the slider: it stays usable at 0 and while muted.
        EXPECT_EQ(item.panel().slider().isEnabled(), c.volume.has_value());
    }
}

TEST_F(SoundTest, ListensWhileStartedWithOwnedRegistrations) {
    SoundItem item(desktop.toolkit, devices, &bar);
    // Building an item registers nothing; start() does.
    EXPECT_TRUE(devices.listeners.empty());
    item.start();
    item.start();
    EXPECT_EQ(devices.listening(), on(41)) << "starting twice registers once";
    EXPECT_EQ(item.device(), 41u);
    // The fake never finishes a load by itself, so the queue shows how many were asked for: one,
    // for two starts.
    EXPECT_EQ(devices.loads.size(), 1u);
    item.stop();
    EXPECT_TRUE(devices.listeners.empty());
    // A second stop() finds nothing to give up and must do no harm.
    item.stop();
    item.start();
    EXPECT_EQ(devices.listening(), on(41)) << "registered afresh";

    // No readable default device: listeners on object 0; the system's
    // listener still brings the next device.
    item.stop();
    // With the property gone audioRead returns nothing, which the item takes as device 0. That
    // device has no volume either, so the symbol is the one for an unknown volume.
    devices.properties.erase(FakeDevices::key(audio::systemObject, audio::defaultOutput));
    item.start();
    EXPECT_EQ(item.device(), 0u);
    EXPECT_EQ(item.symbolName(), "speaker.wave.3.fill");
    devices.setDefault(42);
    // setDefault only stores the new value; this call is the notice that makes the item read it.
    devices.changed(audio::systemObject, audio::defaultOutput);
    EXPECT_EQ(devices.listening(), on(42));
}

TEST_F(SoundTest, FollowsTheDefaultDeviceAndItsVolume) {
    SoundItem item(desktop.toolkit, devices, &bar);
    item.start();
    EXPECT_EQ(item.symbolName(), "speaker.wave.2.fill");
    // start() has already asked for one load, so the later checks compare with this count and not
    // with zero.
    const auto loads = item.loads();

    // A volume notice only refreshes.
    devices.setVolume(41, 0.9f);
    devices.changed(41, audio::volume);
    EXPECT_EQ(item.symbolName(), "speaker.wave.3.fill");
    EXPECT_EQ(item.panel().value().text(), "90");
    EXPECT_EQ(item.loads(), loads);

    // Headphones become the default: the volume and mute listeners move.
    devices.setDefault(42);
    devices.changed(audio::systemObject, audio::defaultOutput);
    EXPECT_EQ(item.device(), 42u);
    EXPECT_EQ(devices.listening(), on(42));
    EXPECT_EQ(item.loads(), loads + 1);
    // Device 42 is muted in the fixture, so the slash shows that the item read the new device and
    // did not just move its listeners.
    EXPECT_EQ(item.symbolName(), "speaker.slash.fill");
    devices.changed(41, audio::volume);
    EXPECT_EQ(item.loads(), loads + 1) << "the old device is heard no more";
}

TEST_F(SoundTest, OnlyTheLatestDeviceLoadReachesThePanel) {
    SoundItem item(desktop.toolkit, devices, &bar);
    // The item is not started: loading needs no listeners. Two loads now wait, the older at index
    // 0 and the newer at index 1.
    item.reloadDevices();
    item.reloadDevices();
    const std::vector<OutputDevice> newer{{41, "Speakers"}, {42, "Headphones"}};
    devices.finishLoad(1, newer, 42);
    // The newer load has left the queue, so index 0 is still the older one. Its answer comes last
    // and names only the speakers; if it were taken, the panel would lose the headphones.
    devices.finishLoad(0, {{41, "Speakers"}}, 41);
    EXPECT_EQ(item.panel().devices(), newer);
    EXPECT_EQ(item.panel().current(), 42u);
    EXPECT_EQ(item.panel().output().title(), "Headphones");
}

TEST_F(SoundTest, SliderAndMuteWrites) {
    SoundItem item(desktop.toolkit, devices, &bar);
    item.start();
    // The knob starts at the half that start() read, so both calls are real changes. A quarter of
    // the steps writes 0.25 and then unmutes, even though 41 is not muted; 0 writes the volume
    // alone.
    item.panel().slider().setValue(VolumeSlider::steps / 4);
    item.panel().slider().setValue(0);
    EXPECT_EQ(devices.writes,
              (std::vector<std::string>{"volume 41 0.250000", "mute 41 0", "volume 41 0.000000"}))
        << "a volume above 0 unmutes; 0 leaves mute as it is";

    devices.writes.clear();
    item.toggleMute();
    // The first toggle left mute stored as 1. Had the item still read it, the second toggle would
    // write 0; the repeated 1 shows that an unreadable mute counts as off.
    devices.unreadable.insert(FakeDevices::key(41, audio::mute));
    item.toggleMute();
    EXPECT_EQ(devices.writes, (std::vector<std::string>{"mute 41 1", "mute 41 1"}))
        << "mute that cannot be read is set";

    devices.writes.clear();
    // The panel only reports the pick, and the item passes it on to the devices. The fake records
    // the request without changing the default.
    item.panel().onPick(42);
    EXPECT_EQ(devices.writes, (std::vector<std::string>{"default 42"}));
}

TEST_F(SoundTest, TheFlyoutWatchesTheDeviceListOnlyWhileOpen) {
    SoundItem item(desktop.toolkit, devices, &bar);
    item.start();
    // Finishes the load that start() asked for, so that the one counted after the click is the
    // click's own.
    devices.finishLoad(0, {{41, "Speakers"}, {42, "Headphones"}}, 41);
    EXPECT_FALSE(item.watchingDeviceList());
    item.panel().listShown = true;
    click(item);
    ASSERT_TRUE(item.flyout());
    EXPECT_TRUE(item.flyout()->isOpen());
    EXPECT_TRUE(item.isOpen());
    EXPECT_FALSE(item.panel().listShown) << "the list always starts collapsed";
    EXPECT_TRUE(item.watchingDeviceList());
    EXPECT_EQ(devices.loads.size(), 1u) << "the click reloaded the list";

    // A device plugged in while open is listed.
    devices.changed(audio::systemObject, audio::devices);
    // Index 0 is the load from the click and index 1 the one from this notice. The newer is
    // finished first, and the empty answer of the older must not clear the three devices.
    devices.finishLoad(1, {{41, "Speakers"}, {42, "Headphones"}, {43, "HDMI"}}, 41);
    devices.finishLoad(0, {}, 41); // superseded
    EXPECT_EQ(item.panel().devices().size(), 3u);

    click(item);
    EXPECT_FALSE(item.flyout()->isOpen());
    EXPECT_FALSE(item.watchingDeviceList());
    click(item);
    EXPECT_FALSE(item.flyout()->isOpen()) << "a click within 0.4 s of closing";
    // The desktop's clock is manual, so no time passes between the clicks above; 0.5 s takes it
    // beyond the 0.4 s in which a click does not reopen the flyout.
    desktop.advance(0.5);
    click(item);
    EXPECT_TRUE(item.flyout()->isOpen());
    // Stopping with the flyout open must close it and give up the device-list listener along with
    // the other three.
    item.stop();
    EXPECT_FALSE(item.flyout()->isOpen());
    EXPECT_FALSE(item.watchingDeviceList());
    EXPECT_TRUE(devices.listeners.empty());
}

TEST_F(SoundTest, AnItemTornDownWhileStartedLeavesNothingToCall) {
    {
        // The item goes at the end of this block without stop(), with its flyout open, so its
        // destruction alone has to give up the registrations. The loads from the start and the
        // click are still waiting in the fake.
        SoundItem item(desktop.toolkit, devices, &bar);
        item.start();
        click(item);
        ASSERT_TRUE(item.watchingDeviceList());
    }
    EXPECT_TRUE(devices.listeners.empty());
    // These notices find no listener to run. One left behind would call into the destroyed item.
    devices.changed(audio::systemObject, audio::defaultOutput);
    devices.changed(41, audio::volume);
    // Loads that finish after the item went are dropped.
    while (!devices.loads.empty())
        devices.finishLoad(0, {{41, "Speakers"}}, 41);
}

// ---------------------------------------------------------------- the view

TEST_F(SoundTest, TheViewGrowsWithTheListAndKeepsItsMargins) {
    VolumeView view(desktop.toolkit.palette);
    int resizes = 0;
    view.onResize = [&] { ++resizes; };
    // The height adds up from the top: margin 12, output button 32, gap 8, mute button 32, margin
    // 12, which makes 96. The label ends at 288, the same 12 from the right edge.
    EXPECT_EQ(view.size(), QSize(300, 96));
    EXPECT_EQ(view.output().geometry(), QRect(6, 12, 282, 32));
    EXPECT_EQ(view.mute().geometry(), QRect(12, 52, 32, 32));
    EXPECT_EQ(view.value().geometry(), QRect(258, 58, 30, 20));
    EXPECT_EQ(view.slider().geometry(), QRect(54, 52, 194, 32));
    EXPECT_EQ(view.output().title(), "Output");

    const std::vector<OutputDevice> three{{41, "Speakers"}, {42, "Headphones"}, {43, "HDMI"}};
    view.setDevices(three, 42);
    // While the list is collapsed new devices change only the title, so no resize is reported.
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(view.output().title(), "Headphones");
    view.listShown = true;
    view.relayout();
    // The rows begin at 48 and take 3 × 32, then a gap of 8 puts the mute button at 152; its 32
    // and the margin of 12 give 196.
    EXPECT_EQ(view.height(), 196);
    EXPECT_EQ(resizes, 1);
    ASSERT_EQ(view.rows().size(), 3u);
    EXPECT_EQ(view.rows()[0]->geometry(), QRect(4, 48, 292, 32));
    EXPECT_EQ(view.mute().y(), 48 + 3 * 32 + 8);
    EXPECT_EQ(view.rows()[1]->accessibleDescription(), "Selected");
    EXPECT_EQ(view.rows()[0]->accessibleDescription(), "");

    view.setDevices(three, 42);
    EXPECT_EQ(resizes, 1) << "the same list and device change nothing";

    // Picking the current device still reports it, and collapses the list.
    std::vector<std::uint32_t> picked;
    view.onPick = [&](std::uint32_t id) { picked.push_back(id); };
    click(*view.rows()[1]);
    EXPECT_EQ(picked, std::vector<std::uint32_t>{42});
    EXPECT_FALSE(view.listShown);
    EXPECT_EQ(view.height(), 96);
    EXPECT_EQ(resizes, 2);

    // An empty list shown: no rows, the mute button where it was.
    view.setDevices({}, 0);
    click(view.output());
    EXPECT_TRUE(view.listShown);
    EXPECT_TRUE(view.rows().empty());
    EXPECT_EQ(view.mute().y(), 52);
    EXPECT_EQ(view.height(), 96);
    EXPECT_EQ(view.output().title(), "Output");
}

TEST_F(SoundTest, AnUpdateLeavesADraggedSliderWhereItIs) {
    VolumeView view(desktop.toolkit.palette);
    view.update(0.5f, false);
    EXPECT_EQ(view.slider().value(), VolumeSlider::steps / 2);
    // Marks the slider as dragged without a mouse. An update then still changes the label and the
    // mute symbol, but must not pull the knob from under the pointer.
    view.slider().setSliderDown(true);
    view.update(0.8f, true);
    EXPECT_EQ(view.slider().value(), VolumeSlider::steps / 2);
    EXPECT_EQ(view.value().text(), "80");
    EXPECT_EQ(view.muteSymbol(), "speaker.slash.fill");
    view.slider().setSliderDown(false);
    view.update(0.8f, true);
    EXPECT_EQ(view.slider().value(), VolumeSlider::steps * 8 / 10);
}

TEST_F(SoundTest, ThePointerMovesTheKnobAsOnAMac) {
    VolumeView view(desktop.toolkit.palette);
    view.update(0.5f, false);
    std::vector<float> heard;
    view.onVolume = [&](float v) { heard.push_back(v); };
    VolumeSlider& slider = view.slider();
    // The knob's centre travels from 8 to width - 8.
    const double travel = slider.width() - 16;
    // `x` is in the slider's own coordinates and may lie beyond its ends, as when a drag leaves
    // the widget.
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButtons held) {
        const QPointF at(x, slider.height() / 2.0);
        QMouseEvent e(type, at, slider.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&slider, &e);
    };

    // A press on the track puts the knob under the pointer; it follows to
    // the end of the track and no further.
    send(QEvent::MouseButtonPress, 8 + travel / 4, Qt::LeftButton);
    EXPECT_TRUE(slider.isHighlighted());
    EXPECT_NEAR(slider.level(), 0.25f, 0.001f);
    // Past the end the value stops at the maximum. The release at the same place reports nothing
    // more, so two volumes are heard: the press and this move.
    send(QEvent::MouseMove, slider.width() + 50, Qt::LeftButton);
    EXPECT_EQ(slider.value(), VolumeSlider::steps);
    send(QEvent::MouseButtonRelease, slider.width() + 50, Qt::NoButton);
    EXPECT_FALSE(slider.isHighlighted());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0], 0.25f, 0.001f);
    EXPECT_EQ(heard[1], 1.0f);

    // A press on the knob off its centre does not move it; a drag moves it
    // by as much as the pointer.
    view.update(0.5f, false);
    heard.clear();
    send(QEvent::MouseButtonPress, 8 + travel / 2 + 5, Qt::LeftButton);
    EXPECT_EQ(slider.value(), VolumeSlider::steps / 2);
    EXPECT_TRUE(heard.empty());
    // With a width of 194 the travel is 178 and the centre at half is 97. The press at 102 keeps
    // its offset of 5, so the move to 119.8 puts the centre at 114.8, and (114.8 - 8) / 178 is
    // 0.6.
    send(QEvent::MouseMove, 8 + travel / 2 + 5 + travel / 10, Qt::LeftButton);
    EXPECT_NEAR(slider.level(), 0.6f, 0.001f);
    send(QEvent::MouseButtonRelease, 8 + travel / 2 + 5 + travel / 10, Qt::NoButton);

    // A disabled slider (no volume to set) does not take the press.
    view.update(std::nullopt, false);
    heard.clear();
    send(QEvent::MouseButtonPress, 8, Qt::LeftButton);
    EXPECT_FALSE(slider.isHighlighted());
    EXPECT_TRUE(heard.empty());
}

TEST_F(SoundTest, PicturesOfTheFlyout) {
    for (const auto& [theme, name] :
         {std::pair{BarTheme::windows10, "windows10"}, std::pair{BarTheme::classic, "classic"}}) {
        // Set before the item is built, so that the item and its flyout are made with this theme's
        // colours.
        desktop.toolkit.palette = ui::Palette::of(theme);
        SoundItem item(desktop.toolkit, devices, &bar);
        item.start();
        // Finished before the click, which asks for a load of its own: after that this one would
        // be superseded and its devices dropped.
        devices.finishLoad(0, {{41, "MacBook Pro Speakers"}, {42, "External Headphones"}}, 41);
        click(item);
        const ui::Palette& palette = desktop.toolkit.palette;
        const QImage slider = item.flyout()->picture();
        ui::testing::keepPicture(slider, QString("volume-") + name);
        EXPECT_GT(ui::testing::pixelsNear(slider, slider.rect(), palette.sliderTrack, 8), 40)
            << name << ": the volume slider's track";
        // The picture is of the whole flyout, so the button's rectangle has to be mapped into the
        // flyout's coordinates first.
        const QRect output = ui::testing::rectIn(item.panel().output(), *item.flyout());
        EXPECT_GT(ui::testing::inkIn(slider, output), 30) << name << ": the output's name";

        click(item.panel().output());
        // The collapsed 96 plus two rows of 32 and the 4 by which the list moves the mute button
        // further down.
        EXPECT_EQ(item.flyout()->content()->height(), 164);
        const QImage list = item.flyout()->picture();
        ui::testing::keepPicture(list, QString("volume-list-") + name);
        int rows = 0;
        // findChildren also returns hidden buttons and the output button itself, so both are left
        // out. isVisibleTo asks about visibility within the flyout, whether or not the flyout is
        // on the screen.
        for (auto* row : item.flyout()->content()->findChildren<ui::FlyoutButton*>())
            if (row->isVisibleTo(item.flyout()) && row != &item.panel().output()) {
                EXPECT_GT(ui::testing::inkIn(list, ui::testing::rectIn(*row, *item.flyout())), 30)
                    << name << ": " << row->accessibleName().toStdString();
                ++rows;
            }
        EXPECT_GE(rows, 2) << name << ": both devices listed";
        item.stop();
        // Drops the load from the click, which was never finished, so that index 0 is the next
        // item's own load on the following turn.
        devices.loads.clear();
    }
    desktop.toolkit.palette = ui::Palette::of(BarTheme::windows10);
}

} // namespace
} // namespace dovrane::tray
