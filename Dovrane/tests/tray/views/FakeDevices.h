#pragma once

// The Mac's devices as the sound, battery and Bluetooth items' tests see
// them: Core Audio properties the test sets, listeners it can fire and count,
// device-list loads and Bluetooth connections that finish when the test says
// (in any order), power-source descriptions and a record of the writes.

#include "tray/TrayDevices.h"

#include <bit>
#include <deque>
#include <map>
#include <set>
#include <tuple>

namespace dovrane::tray::testing {

class FakeDevices : public TrayDevices {
public:
    /// Core Audio's properties by (object, selector, scope).
    using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    std::map<Key, std::uint32_t> properties;
    /// Properties that exist but fail to read.
    std::set<Key> unreadable;
    std::vector<std::string> writes;

    void setDefault(std::uint32_t id) { set(audio::systemObject, audio::defaultOutput, id); }
    void setVolume(std::uint32_t device, std::optional<float> level) {
        if (level)
            set(device, audio::volume, std::bit_cast<std::uint32_t>(*level));
        else
            properties.erase(key(device, audio::volume));
    }
    void setMute(std::uint32_t device, std::optional<bool> muted) {
        if (muted)
            set(device, audio::mute, *muted ? 1 : 0);
        else
            properties.erase(key(device, audio::mute));
    }
    void set(std::uint32_t object, const AudioAddress& a, std::uint32_t value) {
        properties[key(object, a)] = value;
    }
    static Key key(std::uint32_t object, const AudioAddress& a) {
        return {object, a.selector, a.scope};
    }

    bool audioHasProperty(std::uint32_t object, const AudioAddress& a) override {
        return properties.contains(key(object, a)) || unreadable.contains(key(object, a));
    }
    std::optional<std::uint32_t> audioRead(std::uint32_t object, const AudioAddress& a) override {
        const auto it = properties.find(key(object, a));
        if (it == properties.end() || unreadable.contains(key(object, a)))
            return std::nullopt;
        return it->second;
    }
    void audioWrite(std::uint32_t object, const AudioAddress& a, std::uint32_t value) override {
        if (a == audio::volume)
            writes.push_back("volume " + std::to_string(object) + " " +
                             std::to_string(std::bit_cast<float>(value)));
        else
            writes.push_back("mute " + std::to_string(object) + " " + std::to_string(value));
        if (properties.contains(key(object, a)))
            properties[key(object, a)] = value;
    }

    struct Listener {
        std::uint32_t object;
        AudioAddress address;
        std::function<void()> changed;
    };
    /// Live listeners by registration number.
    std::map<int, Listener> listeners;
    /// (object, selector) of each live listener, in registration order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> listening() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> all;
        for (const auto& [id, l] : listeners)
            all.emplace_back(l.object, l.address.selector);
        return all;
    }
    Registration audioListen(std::uint32_t object, const AudioAddress& a,
                             std::function<void()> changed) override {
        const int id = next_++;
        listeners[id] = {object, a, std::move(changed)};
        return Registration([this, id] { listeners.erase(id); });
    }
    /// Core Audio tells the listeners of a property.
    void changed(std::uint32_t object, const AudioAddress& a) {
        std::vector<std::function<void()>> told;
        for (const auto& [id, l] : listeners)
            if (l.object == object && l.address == a)
                told.push_back(l.changed);
        for (const auto& f : told)
            f();
    }

    using Load = std::function<void(std::vector<OutputDevice>, std::uint32_t)>;
    /// Loads not yet finished, oldest first.
    std::deque<Load> loads;
    void loadOutputDevices(Load done) override { loads.push_back(std::move(done)); }
    /// Finishes the load at `index` (0 the oldest) with `devices`.
    void finishLoad(std::size_t index, std::vector<OutputDevice> devices, std::uint32_t current) {
        Load done = std::move(loads.at(index));
        loads.erase(loads.begin() + std::ptrdiff_t(index));
        done(std::move(devices), current);
    }
    void setDefaultOutputDevice(std::uint32_t id) override {
        writes.push_back("default " + std::to_string(id));
    }

    std::vector<PlistValue> sources;
    bool sourceRefused = false;
    std::map<int, std::function<void()>> powerWatchers;
    std::vector<PlistValue> powerSources() override { return sources; }
    Registration observePowerSources(std::function<void()> changed) override {
        if (sourceRefused)
            return {};
        const int id = next_++;
        powerWatchers[id] = std::move(changed);
        return Registration([this, id] { powerWatchers.erase(id); });
    }
    void powerChanged() {
        const auto copy = powerWatchers;
        for (const auto& [id, f] : copy)
            f();
    }

    std::optional<std::vector<PairedDevice>> paired;
    /// Connections under way, by address, with their completion.
    std::vector<std::pair<std::string, std::function<void()>>> connecting;
    std::optional<std::vector<PairedDevice>> pairedDevices() override { return paired; }
    bool toggleConnection(const std::string& address, std::function<void()> done) override {
        if (!paired)
            return false;
        for (const PairedDevice& d : *paired)
            if (d.address == address) {
                connecting.emplace_back(address, std::move(done));
                return true;
            }
        return false;
    }
    /// The oldest connection change goes through: the device's state flips.
    void finishConnection() {
        auto [address, done] = std::move(connecting.front());
        connecting.erase(connecting.begin());
        for (PairedDevice& d : *paired)
            if (d.address == address)
                d.connected = !d.connected;
        done();
    }
    void openURL(const std::string& url) override { writes.push_back("open " + url); }

private:
    int next_ = 1;
};

} // namespace dovrane::tray::testing
