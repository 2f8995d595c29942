#pragma once

// The rows of the Start menu's app list: alphabetical under index letters
// while the search field is empty, ranked search results once the user types.
// Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovrane {

namespace startrow {
/// An index letter header (from `indexLetter`).
struct Letter {
    std::string letter;
    friend bool operator==(const Letter&, const Letter&) = default;
};
/// An app: the index of its name in the list given to `startRows`.
struct App {
    std::size_t index = 0;
    friend bool operator==(const App&, const App&) = default;
};
/// The header above the single best search result ("Best match").
struct BestMatch {
    friend bool operator==(const BestMatch&, const BestMatch&) = default;
};
/// The header above the other search results ("Apps").
struct Results {
    friend bool operator==(const Results&, const Results&) = default;
};
} // namespace startrow

/// One row of the Start menu's list.
using StartRow =
    std::variant<startrow::Letter, startrow::App, startrow::BestMatch, startrow::Results>;

/// The rows for the app `names` (in the order they are to be listed) and the
/// typed `query`. An empty query (spaces and tabs aside) lists every app,
/// with a letter header wherever the letter changes from the name before.
/// Otherwise the names holding the query, ignoring case and diacritics, are
/// ranked: beginning with it first, then those with a word beginning with it,
/// then the rest, each rank in the given order; the first is the best match.
/// No match gives no rows.
std::vector<StartRow> startRows(std::span<const std::string> names, std::string_view query);

/// `startRows` for a menu that stays open while the user types: the names
/// outside ASCII are folded, and the full list under its letters made, once,
/// when it is made, rather than on every key press (clearing the field lists
/// every app again). It views `names`, which must outlive it unchanged.
class StartSearch {
public:
    explicit StartSearch(std::span<const std::string> names);

    /// `startRows(names, query)`.
    std::vector<StartRow> rows(std::string_view query) const;

private:
    std::span<const std::string> names_;
    /// Whether each name is ASCII.
    std::vector<std::uint8_t> ascii_;
    /// The folded form of each name outside ASCII; empty for the others.
    std::vector<std::string> folded_;
    /// The rows of an empty query.
    std::vector<StartRow> listed_;
};

/// The letter a name is filed under: its first character without diacritics,
/// in upper case ("é" → "E", "ß" → "SS"), or "#" when that is no letter.
std::string indexLetter(std::string_view name);

} // namespace dovrane
