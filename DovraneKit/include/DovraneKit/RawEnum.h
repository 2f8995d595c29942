#pragma once

// Enumerations whose raw values are strings: the strings are a storage and
// wire format, so converting back is exact and case-sensitive.
//
// An enumeration whose raw values are its case names lists its cases once,
// at namespace scope, and gets its names from that one list:
//
//   DOVRANE_RAW_ENUM(Arrow, left, right, up, down);
//
// Another opts in by specialising RawNames with its names in declaration
// order (the cases numbered 0, 1, 2, ...) and the last case, so that a name
// missing from the list does not compile:
//
//   template <> struct RawNames<Kind> {
//       static constexpr std::array names{"Send keys"sv, "Open app"sv};
//       static constexpr Kind last = Kind::app;
//   };
//
// Tables with one entry per case are read through `byCase`, which does not
// compile for a table of another length.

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

namespace rawenum {

/// The number of cases in "a, b, c", the text of a list of cases.
constexpr std::size_t countCases(std::string_view list) {
    std::size_t count = 1;
    for (char c : list)
        count += c == ',';
    return count;
}

/// The case names of "a, b, c", in order.
template <std::size_t N>
constexpr std::array<std::string_view, N> splitCases(std::string_view list) {
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\n'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\n'))
            name.remove_suffix(1);
        names[i] = name;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return names;
}

/// Every name is a plain case name: none empty (a trailing comma), none
/// with an initialiser.
template <std::size_t N>
constexpr bool plainCases(const std::array<std::string_view, N>& names) {
    for (std::string_view name : names)
        if (name.empty() || name.find_first_of("= \t") != std::string_view::npos)
            return false;
    return true;
}

} // namespace rawenum

/// An enumeration whose raw values are its case names, listed once.
#define DOVRANE_RAW_ENUM(Name, ...)                                                                \
    enum class Name { __VA_ARGS__ };                                                               \
    template <>                                                                                    \
    struct RawNames<Name> {                                                                        \
        static constexpr auto names =                                                              \
            rawenum::splitCases<rawenum::countCases(#__VA_ARGS__)>(#__VA_ARGS__);                  \
        static_assert(rawenum::plainCases(names), "list the cases of " #Name " without values");   \
    }

template <RawEnum E>
constexpr std::size_t caseCount() {
    constexpr std::size_t count = RawNames<E>::names.size();
    if constexpr (requires { RawNames<E>::last; })
        static_assert(static_cast<std::size_t>(RawNames<E>::last) + 1 == count,
                      "one name per case, the last case last");
    return count;
}

/// The entry for `value` of a table with one entry per case, in
/// declaration order (`std::to_array` counts them).
template <RawEnum E, class T, std::size_t N>
constexpr const T& byCase(const std::array<T, N>& table, E value) {
    static_assert(N == caseCount<E>(), "one entry per case");
    return table[static_cast<std::size_t>(value)];
}

template <RawEnum E>
constexpr std::string_view rawValue(E value) {
    return byCase(RawNames<E>::names, value);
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
