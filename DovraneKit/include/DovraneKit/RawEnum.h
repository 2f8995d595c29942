#pragma once

// Enumerations whose raw values are strings: the strings are a storage and
// wire format, so converting back is exact and case-sensitive.
//
// An enumeration opts in by specialising RawNames with its names in
// declaration order; the cases must be numbered 0, 1, 2, ... in that order.
//
//   template <> struct RawNames<Arrow> {
//       static constexpr std::array names{"left"sv, "right"sv, "up"sv, "down"sv};
//   };

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace dovrane {

using namespace std::string_view_literals;

template <class E>
struct RawNames;

template <class E>
concept RawEnum = std::is_enum_v<E> && requires {
    RawNames<E>::names;
};

template <RawEnum E>
constexpr std::size_t caseCount() {
    return RawNames<E>::names.size();
}

template <RawEnum E>
constexpr std::string_view rawValue(E value) {
    return RawNames<E>::names[static_cast<std::size_t>(value)];
}

/// The case whose raw value is exactly `raw`, or nothing.
template <RawEnum E>
constexpr std::optional<E> fromRaw(std::string_view raw) {
    const auto& names = RawNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == raw)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

/// Every case in declaration order.
template <RawEnum E>
constexpr auto allCases() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<E, sizeof...(I)>{static_cast<E>(I)...};
    }
    (std::make_index_sequence<caseCount<E>()>{});
}

} // namespace dovrane
