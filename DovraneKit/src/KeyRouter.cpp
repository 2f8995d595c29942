#include "DovraneKit/KeyRouter.h"

#include <algorithm>

namespace dovrane {

namespace {

using Kind = KeyRouter::Kind;
using Decision = KeyRouter::Decision;

/// The row of a modifier key code, or nothing for any other key.
constexpr std::optional<std::size_t> modifierRow(std::uint16_t code) {
    for (std::size_t i = 0; i < modifierKeys.size(); ++i) {
        if (modifierKeys[i].code == code)
            return i;
    }
    return std::nullopt;
}

constexpr Mods optionBits{Mods::leftOption, Mods::rightOption};
constexpr Mods shiftBits{Mods::leftShift, Mods::rightShift};

std::optional<CaptureKey> captureKeyFor(std::uint16_t code, Mods m) {
    const bool fine = m.intersects(shiftBits);
    switch (code) {
    case KeyCode::left:
        return capturekey::Arrow{Arrow::left, fine};
    case KeyCode::right:
        return capturekey::Arrow{Arrow::right, fine};
    case KeyCode::up:
        return capturekey::Arrow{Arrow::up, fine};
    case KeyCode::down:
        return capturekey::Arrow{Arrow::down, fine};
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        return capturekey::Commit{};
    case KeyCode::escape:
        return capturekey::Cancel{};
    default:
        return std::nullopt;
    }
}

Decision pass(std::uint16_t code, Mods m) {
    return {KeyStroke{code, m}, std::nullopt, false};
}

Decision swallow(std::optional<KeyRouter::Effect> effect = std::nullopt) {
    return {std::nullopt, std::move(effect), false};
}

/// One flags change per modifier key, releases first, each carrying the set
/// held after its own change. Bits outside the eight keys stay as they are.
void transitions(Mods from, Mods to, std::vector<KeyRouter::Event>& out) {
    Mods cur = from;
    for (const ModifierKey& k : modifierKeys) {
        const Mods bit(k.bit);
        if (cur.contains(bit) && !to.contains(bit))
            out.push_back({Kind::flagsChanged, {k.code, cur.subtract(bit)}});
    }
    for (const ModifierKey& k : modifierKeys) {
        const Mods bit(k.bit);
        if (to.contains(bit) && !cur.contains(bit))
            out.push_back({Kind::flagsChanged, {k.code, cur |= bit}});
    }
}

} // namespace

// Held keys.

const KeyRouter::Held* KeyRouter::HeldKeys::find(std::uint16_t code) const {
    const auto it = std::find_if(begin(), end(), [code](const Held& h) { return h.code == code; });
    return it == end() ? nullptr : it;
}

void KeyRouter::HeldKeys::set(Held held) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (entries_[i].code == held.code) {
            entries_[i] = held;
            return;
        }
    }
    if (count_ == capacity) {
        std::move(entries_.begin() + 1, entries_.end(), entries_.begin());
        --count_;
    }
    entries_[count_++] = held;
}

std::optional<KeyRouter::Held> KeyRouter::HeldKeys::take(std::uint16_t code) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (entries_[i].code == code) {
            const Held held = entries_[i];
            std::move(entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      entries_.begin() + static_cast<std::ptrdiff_t>(count_),
                      entries_.begin() + static_cast<std::ptrdiff_t>(i));
            --count_;
            return held;
        }
    }
    return std::nullopt;
}

// Routing.

Mods KeyRouter::applyRemaps(Mods x) const {
    // All remaps apply to the set as it came in, so the result does not
    // depend on their order (a swap of two keys held together stays a swap).
    if (!x.intersects(remappedFrom_))
        return x;
    Mods removed, added;
    for (const auto& r : remapped_) {
        if (r && x.intersects(r->from)) {
            removed |= r->from;
            added |= r->to;
        }
    }
    return x.subtracting(removed) | added;
}

void KeyRouter::setCapture(bool on, double at) {
    if (on)
        captureSince_ = at;
    else
        captureSince_.reset();
}

KeyRouter::Decision KeyRouter::handle(Kind kind, std::uint16_t code, Mods mods, bool autorepeat,
                                      double at) {
    if (kind == Kind::flagsChanged)
        return flagsChanged(code, mods, at);

    // Any key pressed while Alt is down means Alt was not tapped alone.
    if (kind == Kind::keyDown)
        altTap_.pressedAt.reset();
    const Mods m = applyRemaps(mods);
    bool captureEnded = false;

    if (kind == Kind::keyDown && captureSince_) {
        // A repeat is captured only when its key-down was.
        const Held* h = held_.find(code);
        const bool capturing = !autorepeat || (h && h->what == Held::What::swallow);
        if (capturing) {
            winTap_.pressedAt.reset();
            const std::optional<CaptureKey> key =
                at - *captureSince_ > captureIdle ? std::nullopt : captureKeyFor(code, m);
            if (!key) {
                captureSince_.reset();
                captureEnded = true;
            } else {
                held_.set({code, Held::What::swallow, {}});
                if (std::holds_alternative<capturekey::Arrow>(*key))
                    captureSince_ = at;
                else
                    captureSince_.reset();
                return swallow(Captured{*key});
            }
        }
    }

    Decision d = kind == Kind::keyDown ? keyDown(code, m, autorepeat) : keyUp(code, m);
    d.captureEnded = captureEnded;
    return d;
}

KeyRouter::Decision KeyRouter::keyDown(std::uint16_t code, Mods m, bool autorepeat) {
    // Switcher: Alt+Tab shows and steps, Alt+Esc cancels.
    if (m.intersects(optionBits)) {
        if (code == KeyCode::escape && switching_) {
            switching_ = false;
            held_.set({code, Held::What::swallow, {}});
            return swallow(Switcher{SwitcherEvent::cancel, false});
        }
        if (code == KeyCode::tab && m.subtracting(optionBits | shiftBits).empty()) {
            const bool shifted = m.intersects(shiftBits);
            std::optional<SwitcherEvent> event;
            if (switching_)
                event = shifted ? SwitcherEvent::previous : SwitcherEvent::next;
            else if (altTab && !autorepeat)
                event = SwitcherEvent::show;
            if (event) {
                switching_ = true;
                held_.set({code, Held::What::swallow, {}});
                return swallow(Switcher{*event, shifted});
            }
        }
    }

    // A repeat follows its key-down without matching again; an output
    // happened once, at the key-down.
    if (autorepeat) {
        const Held* h = held_.find(code);
        if (!h)
            return pass(code, m);
        if (h->what == Held::What::rewrite)
            return {h->rewrite, std::nullopt, false};
        return swallow();
    }

    // Win with a digit. Asking always disarms the Win tap.
    if (const std::optional<int> position = winTap_.keyDown(code, m);
        position && winKey && buttonKeys) {
        held_.set({code, Held::What::swallow, {}});
        return swallow(FocusButton{*position});
    }

    KeyResult r = app.match(code, m);
    if (auto* rewrite = std::get_if<keyresult::Rewrite>(&r)) {
        const KeyStroke to{rewrite->code, rewrite->mods};
        held_.set({code, Held::What::rewrite, to});
        return {to, std::nullopt, false};
    }
    if (auto* output = std::get_if<keyresult::Output>(&r)) {
        held_.set({code, Held::What::output, {}});
        return swallow(Output{std::move(output->output)});
    }
    if (std::holds_alternative<keyresult::Swallow>(r)) {
        held_.set({code, Held::What::swallow, {}});
        return swallow();
    }
    held_.take(code);
    return pass(code, m);
}

KeyRouter::Decision KeyRouter::keyUp(std::uint16_t code, Mods m) {
    // A key is released as what its key-down became, whatever the modifiers
    // did meanwhile.
    const std::optional<Held> h = held_.take(code);
    if (!h)
        return pass(code, m);
    if (h->what == Held::What::rewrite)
        return {h->rewrite, std::nullopt, false};
    return swallow();
}

KeyRouter::Decision KeyRouter::flagsChanged(std::uint16_t code, Mods mods, double at) {
    const std::optional<std::size_t> row = modifierRow(code);
    const bool wentDown = row && mods.contains(Mods(modifierKeys[*row].bit));

    // A remap is fixed when its key goes down and holds until that key goes
    // up, even if `app` is replaced meanwhile.
    if (wentDown && !remapped_[*row]) {
        const Mods bit(modifierKeys[*row].bit);
        const auto& remaps = app.remaps();
        const auto it = std::ranges::find(remaps, bit, &ModifierRemap::from);
        if (it != remaps.end()) {
            remapped_[*row] = Remapped{it->from, it->to};
            remappedFrom_ |= it->from;
        }
    }
    const Mods m = applyRemaps(mods);

    // A remapped key is reported as its target, its release too (with the
    // target's bit already gone from `m`).
    std::uint16_t c = code;
    if (row && remapped_[*row]) {
        c = keyOfModifier(remapped_[*row]->to).value_or(code);
        if (!wentDown) {
            remapped_[*row].reset();
            remappedFrom_ = Mods();
            for (const auto& r : remapped_)
                if (r)
                    remappedFrom_ |= r->from;
        }
    }

    const bool winTapped = winTap_.flagsChanged(c, m, at);
    const std::optional<double> altPressedAt = altTap_.pressedAt;
    const bool altTapped = altTap_.flagsChanged(c, m, at);

    const KeyStroke key{c, m};
    if (switching_ && !m.intersects(optionBits)) {
        // Releasing Alt picks the window the switcher shows.
        switching_ = false;
        return {key, Switcher{SwitcherEvent::commit, false}, false};
    }
    if (winTapped && winKey)
        return {key, StartMenu{}, false};
    if (altTapped && altMenu)
        return {key, LoneAlt{*altPressedAt}, false};
    return {key, std::nullopt, false};
}

// Releasing and posting.

KeyRouter::Release KeyRouter::releaseOutstanding() {
    Release out;
    for (const Held& h : held_) {
        if (h.what == Held::What::rewrite)
            out.keys.push_back({Kind::keyUp, {h.rewrite.key, Mods()}});
    }
    for (const auto& r : remapped_) {
        if (!r)
            continue;
        if (const auto code = keyOfModifier(r->to))
            out.keys.push_back({Kind::flagsChanged, {*code, Mods()}});
    }
    out.captureEnded = captureSince_.has_value();

    held_.clear();
    remapped_ = {};
    remappedFrom_ = Mods();
    winTap_ = LoneWinTap(LoneWinTap::winKey, Mods::leftControl);
    altTap_ = LoneWinTap(LoneWinTap::altKey, Mods::leftOption);
    switching_ = false;
    captureSince_.reset();
    return out;
}

std::vector<KeyRouter::Event> KeyRouter::posting(KeyStroke stroke, Mods held) {
    std::vector<Event> out;
    transitions(held, stroke.mods, out);
    out.push_back({Kind::keyDown, stroke});
    out.push_back({Kind::keyUp, stroke});
    transitions(stroke.mods, held, out);
    return out;
}

} // namespace dovrane
