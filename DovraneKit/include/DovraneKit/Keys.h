#pragma once

// Keys, modifiers and key strokes: the vocabulary every keyboard record and
// the key router speak. Modifiers are named as the system reports them after
// the PC-style key mapping (the Win key is left Control, Alt left Option).

#include "DovraneKit/Json.h"
#include "DovraneKit/RawEnum.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace dovrane {

/// macOS virtual key codes (US layout positions) of the keys the rules name.
namespace KeyCode {
inline constexpr std::uint16_t a = 0, s = 1, d = 2, f = 3, g = 5, z = 6, x = 7, c = 8, v = 9,
                               b = 11, q = 12, w = 13, e = 14, r = 15, y = 16, t = 17;
inline constexpr std::uint16_t three = 20, four = 21;
inline constexpr std::uint16_t o = 31, u = 32, i = 34, p = 35, l = 37, k = 40, n = 45, m = 46;
inline constexpr std::uint16_t period = 47;
inline constexpr std::uint16_t returnKey = 36, tab = 48, space = 49;
/// Backspace (delete backwards).
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t escape = 53, keypadEnter = 76, forwardDelete = 117;
inline constexpr std::uint16_t home = 115, end = 119;
inline constexpr std::uint16_t f2 = 120, f4 = 118, f5 = 96, f13 = 105;
inline constexpr std::uint16_t leftBracket = 33, rightBracket = 30;
inline constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;
} // namespace KeyCode

/// The modifier keys held, left and right apart, as the device-dependent
/// bits of macOS event flags. Any raw value is valid: bits other than the
/// eight keys are carried along unchanged.
class Mods {
public:
    static constexpr std::uint64_t leftControlBit = 0x1, leftShiftBit = 0x2, rightShiftBit = 0x4,
                                   leftCommandBit = 0x8, rightCommandBit = 0x10,
                                   leftOptionBit = 0x20, rightOptionBit = 0x40,
                                   rightControlBit = 0x2000;

    static const Mods leftControl, leftShift, rightShift, leftCommand, rightCommand, leftOption,
        rightOption, rightControl;

    constexpr Mods() = default;
    constexpr explicit Mods(std::uint64_t raw)
        : raw_(raw) {}
    constexpr Mods(std::initializer_list<Mods> members) {
        for (Mods m : members)
            raw_ |= m.raw_;
    }

    /// From the flags of a macOS key event: keeps the eight side bits, and a
    /// family flag without a side bit counts as the left key.
    static constexpr Mods fromCGFlags(std::uint64_t flags) {
        std::uint64_t m = flags & 0x207F;
        if ((flags & shiftFlag) && !(m & (leftShiftBit | rightShiftBit)))
            m |= leftShiftBit;
        if ((flags & controlFlag) && !(m & (leftControlBit | rightControlBit)))
            m |= leftControlBit;
        if ((flags & optionFlag) && !(m & (leftOptionBit | rightOptionBit)))
            m |= leftOptionBit;
        if ((flags & commandFlag) && !(m & (leftCommandBit | rightCommandBit)))
            m |= leftCommandBit;
        return Mods(m);
    }

    /// Event flags for posting: the raw bits plus each family's flag.
    constexpr std::uint64_t cgFlags() const {
        std::uint64_t f = raw_;
        if (raw_ & (leftShiftBit | rightShiftBit))
            f |= shiftFlag;
        if (raw_ & (leftControlBit | rightControlBit))
            f |= controlFlag;
        if (raw_ & (leftOptionBit | rightOptionBit))
            f |= optionFlag;
        if (raw_ & (leftCommandBit | rightCommandBit))
            f |= commandFlag;
        return f;
    }

    constexpr std::uint64_t rawValue() const { return raw_; }
    constexpr bool empty() const { return raw_ == 0; }
    /// Every bit of `other` is held.
    constexpr bool contains(Mods other) const { return (raw_ & other.raw_) == other.raw_; }
    /// At least one bit of `other` is held.
    constexpr bool intersects(Mods other) const { return (raw_ & other.raw_) != 0; }

    constexpr Mods operator|(Mods o) const { return Mods(raw_ | o.raw_); }
    constexpr Mods operator&(Mods o) const { return Mods(raw_ & o.raw_); }
    constexpr Mods operator^(Mods o) const { return Mods(raw_ ^ o.raw_); }
    constexpr Mods subtracting(Mods o) const { return Mods(raw_ & ~o.raw_); }
    constexpr Mods& operator|=(Mods o) { return raw_ |= o.raw_, *this; }
    constexpr Mods& operator&=(Mods o) { return raw_ &= o.raw_, *this; }
    constexpr Mods& subtract(Mods o) { return raw_ &= ~o.raw_, *this; }

    friend constexpr bool operator==(Mods, Mods) = default;

    static constexpr std::uint64_t shiftFlag = 0x20000, controlFlag = 0x40000, optionFlag = 0x80000,
                                   commandFlag = 0x100000;

private:
    std::uint64_t raw_ = 0;
};

inline constexpr Mods Mods::leftControl{Mods::leftControlBit};
inline constexpr Mods Mods::leftShift{Mods::leftShiftBit};
inline constexpr Mods Mods::rightShift{Mods::rightShiftBit};
inline constexpr Mods Mods::leftCommand{Mods::leftCommandBit};
inline constexpr Mods Mods::rightCommand{Mods::rightCommandBit};
inline constexpr Mods Mods::leftOption{Mods::leftOptionBit};
inline constexpr Mods Mods::rightOption{Mods::rightOptionBit};
inline constexpr Mods Mods::rightControl{Mods::rightControlBit};

/// A modifier key: its key code and its `Mods` bit.
struct ModifierKey {
    std::uint16_t code;
    std::uint64_t bit;
};

/// The eight modifier keys in ascending key-code order, the order in which
/// event sequences press and release them. Caps lock and fn are not
/// modifiers in this sense.
inline constexpr std::array<ModifierKey, 8> modifierKeys{{
    {54, Mods::rightCommandBit},
    {55, Mods::leftCommandBit},
    {56, Mods::leftShiftBit},
    {58, Mods::leftOptionBit},
    {59, Mods::leftControlBit},
    {60, Mods::rightShiftBit},
    {61, Mods::rightOptionBit},
    {62, Mods::rightControlBit},
}};

/// The `Mods` bit of a modifier key (left Command 55 → 0x8, ...), empty for
/// other keys.
constexpr Mods modifierOfKey(std::uint16_t code) {
    for (const ModifierKey& k : modifierKeys)
        if (k.code == code)
            return Mods(k.bit);
    return Mods();
}

/// The key of a set that is exactly one modifier key's bit.
constexpr std::optional<std::uint16_t> keyOfModifier(Mods bit) {
    for (const ModifierKey& k : modifierKeys)
        if (bit.rawValue() == k.bit)
            return k.code;
    return std::nullopt;
}

/// One modifier a rule requires. The unsided cases accept either side.
DOVRANE_RAW_ENUM(ModReq, control, leftControl, rightControl, shift, leftShift, rightShift, option,
                 leftOption, rightOption, command, leftCommand, rightCommand);

/// The `Mods` bits a requirement stands for.
constexpr Mods bits(ModReq r) {
    constexpr auto table = std::to_array<std::uint64_t>(
        {0x2001, 0x1, 0x2000, 0x6, 0x2, 0x4, 0x60, 0x20, 0x40, 0x18, 0x8, 0x10});
    return Mods(byCase(table, r));
}

/// A requirement is met when at least one of its bits is held.
constexpr bool isMet(ModReq r, Mods held) {
    return held.intersects(bits(r));
}

/// The unsided requirements describing `mods`: command, control, option,
/// shift, in that order, each one whose bits are held.
std::vector<ModReq> unsided(Mods mods);

/// Which modifiers a rule tolerates beyond its required ones.
DOVRANE_RAW_ENUM(OptionalMods, none, shift, any);

/// One key with its modifiers.
struct KeyStroke {
    std::uint16_t key = 0;
    Mods mods;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// JSON: `Mods` is its raw value as a number; a stroke is {"key", "mods"}.
template <>
struct Codec<Mods> {
    static Mods decode(const Json& j) { return Mods(Codec<std::uint64_t>::decode(j)); }
    static Json encode(Mods m) { return m.rawValue(); }
    static void write(JsonWriter& w, Mods m) { w.integer(m.rawValue()); }
};

template <>
struct Codec<KeyStroke> {
    static KeyStroke decode(const Json& j);
    static Json encode(const KeyStroke& s);
    static void write(JsonWriter& w, const KeyStroke& s);
};

} // namespace dovrane
