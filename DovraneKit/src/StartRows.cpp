#include "DovraneKit/StartRows.h"

#include "DovraneKit/Text.h"

#include <array>

namespace dovrane {

namespace {

enum Rank { anchored, wordStart, inside, rankCount };

bool isAsciiWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/// Whether a word of `name` begins with the folded `query`. Words are the
/// runs of letters and numbers; everything else separates them, and a change
/// of letter case does not.
bool wordBegins(std::string_view name, std::string_view query) {
    std::string word;
    auto begins = [&] {
        const std::string f = text::searchFolded(word);
        return std::string_view(f).starts_with(query) && text::isCharacterBoundary(f, query.size());
    };
    for (const std::string& c : text::characters(name)) {
        if (text::isLetter(c) || text::isNumber(c)) {
            word += c;
        } else if (!word.empty()) {
            if (begins())
                return true;
            word.clear();
        }
    }
    return !word.empty() && begins();
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool asciiEqualsFolded(std::string_view name, std::size_t at, std::string_view query) {
    for (std::size_t k = 0; k < query.size(); ++k) {
        if (asciiLower(name[at + k]) != query[k])
            return false;
    }
    return true;
}

/// Where the folded ASCII `query` first occurs in the ASCII `name` as whole
/// characters, without folding a copy of the name ("\r\n" is one character).
std::optional<std::size_t> asciiFind(std::string_view name, std::string_view query) {
    if (query.size() > name.size())
        return std::nullopt;
    auto boundary = [name](std::size_t i) {
        return i == 0 || i >= name.size() || !(name[i - 1] == '\r' && name[i] == '\n');
    };
    if (query.empty())
        return 0;
    // The folded query has no capitals: its first character matches itself
    // or, for a letter, its capital.
    const char first = query[0];
    const char firstCapital = first >= 'a' && first <= 'z' ? char(first - 'a' + 'A') : first;
    for (std::size_t at = 0; at + query.size() <= name.size(); ++at) {
        if (name[at] != first && name[at] != firstCapital)
            continue;
        if (asciiEqualsFolded(name, at, query) && boundary(at) && boundary(at + query.size()))
            return at;
    }
    return std::nullopt;
}

/// `wordBegins` for an ASCII name and query, folding nothing.
bool asciiWordBegins(std::string_view name, std::string_view query) {
    for (std::size_t i = 0; i < name.size();) {
        if (!isAsciiWordCharacter(name[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && isAsciiWordCharacter(name[end]))
            ++end;
        if (end - i >= query.size() && asciiEqualsFolded(name, i, query))
            return true;
        i = end;
    }
    return false;
}

} // namespace

std::string indexLetter(std::string_view name) {
    const std::string_view first = text::firstCharacter(name);
    if (first.empty() || !text::isLetter(first))
        return "#";
    return text::uppercased(text::withoutDiacritics(first));
}

namespace {

/// Every app under its index letter.
std::vector<StartRow> listed(std::span<const std::string> names) {
    std::vector<StartRow> rows;
    rows.reserve(names.size() + 27);
    std::string previous;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string letter = indexLetter(names[i]);
        if (i == 0 || letter != previous)
            rows.emplace_back(startrow::Letter{letter});
        rows.emplace_back(startrow::App{i});
        previous = std::move(letter);
    }
    return rows;
}

/// The ranked rows for a query that is not empty; `foldedName(i)` is the
/// folded form of the name `i` outside ASCII.
template <class IsAscii, class FoldedName>
std::vector<StartRow> searched(std::span<const std::string> names, std::string_view q,
                               const IsAscii& isAsciiName, const FoldedName& foldedName) {
    // One pass over the names; within a rank the caller's order stands, so
    // bucketing by rank is the sort.
    const std::string folded = text::searchFolded(q);
    const bool asciiQuery = text::isAscii(folded);
    std::array<std::vector<std::size_t>, rankCount> ranked;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        Rank rank;
        if (isAsciiName(i)) {
            // Most app names: folding is lower-casing in place, done while
            // comparing. A folded query outside ASCII cannot occur in them.
            const auto at = asciiQuery ? asciiFind(name, folded) : std::nullopt;
            if (!at)
                continue;
            rank = *at == 0 ? anchored : asciiWordBegins(name, folded) ? wordStart : inside;
        } else {
            const auto at = text::findCharacters(foldedName(i), folded);
            if (!at)
                continue;
            rank = *at == 0 ? anchored : wordBegins(name, folded) ? wordStart : inside;
        }
        ranked[rank].push_back(i);
    }

    std::vector<StartRow> rows;
    bool first = true;
    for (const auto& indexes : ranked) {
        for (const std::size_t i : indexes) {
            if (first)
                rows.emplace_back(startrow::BestMatch{});
            else if (rows.size() == 2)
                rows.emplace_back(startrow::Results{});
            rows.emplace_back(startrow::App{i});
            first = false;
        }
    }
    return rows;
}

} // namespace

std::vector<StartRow> startRows(std::span<const std::string> names, std::string_view query) {
    const std::string_view q = text::trimmedSpacesAndTabs(query);
    if (q.empty())
        return listed(names);
    return searched(
        names, q, [&](std::size_t i) { return text::isAscii(names[i]); },
        [&](std::size_t i) { return text::searchFolded(names[i]); });
}

StartSearch::StartSearch(std::span<const std::string> names)
    : names_(names)
    , ascii_(names.size())
    , folded_(names.size()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        ascii_[i] = text::isAscii(names[i]);
        if (!ascii_[i])
            folded_[i] = text::searchFolded(names[i]);
    }
    listed_ = listed(names);
}

std::vector<StartRow> StartSearch::rows(std::string_view query) const {
    const std::string_view q = text::trimmedSpacesAndTabs(query);
    if (q.empty())
        return listed_;
    return searched(
        names_, q, [&](std::size_t i) { return ascii_[i] != 0; },
        [&](std::size_t i) -> const std::string& { return folded_[i]; });
}

} // namespace dovrane
