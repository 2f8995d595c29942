#pragma once

// A set of cases of a small enumeration, held as bits so that it compares as
// a set and iterates in declaration order.

#include "DovraneKit/RawEnum.h"

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace dovrane {

template <RawEnum E>
class EnumSet {
    static_assert(caseCount<E>() <= 64);

public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> cases) {
        for (E c : cases)
            insert(c);
    }

    constexpr bool contains(E c) const { return bits_ & bit(c); }
    constexpr void insert(E c) { bits_ |= bit(c); }
    constexpr void erase(E c) { bits_ &= ~bit(c); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(std::popcount(bits_)); }
    constexpr std::uint64_t bits() const { return bits_; }

    /// The cases held, in declaration order.
    template <class F>
    constexpr void forEach(F&& f) const {
        for (E c : allCases<E>())
            if (contains(c))
                f(c);
    }

    friend constexpr bool operator==(EnumSet, EnumSet) = default;

private:
    static constexpr std::uint64_t bit(E c) { return std::uint64_t{1} << static_cast<unsigned>(c); }
    std::uint64_t bits_ = 0;
};

} // namespace dovrane
