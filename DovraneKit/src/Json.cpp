#include "DovraneKit/Json.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace dovrane {

std::optional<Json> parseJson(std::string_view text) {
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

namespace {

// nlohmann's exception id for a number that does not fit a double.
constexpr int numberOverflow = 406;

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

/// Whether `token`, which has the shape of a number, is one whose value
/// does not fit a double, by the parser's own verdict.
bool overflows(std::string_view token) {
    try {
        [[maybe_unused]] const Json number = Json::parse(token);
        return false;
    } catch (const Json::out_of_range& e) {
        return e.id == numberOverflow;
    } catch (const Json::exception&) {
        return false;
    }
}

/// `text` with every number token that overflows a double spelled null.
/// Strings are skipped whole; anything else is copied as it is, so text
/// that was not JSON stays not JSON.
std::string nullOverflowingNumbers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        std::size_t end = i + 1;
        if (c == '"') {
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            while (end < text.size() && isNumberCharacter(text[end]))
                ++end;
            const std::string_view token = text.substr(i, end - i);
            if (overflows(token)) {
                out += "null";
                LossScope::report();
                i = end;
                continue;
            }
        }
        out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

bool allFinite(const Json& json) {
    if (json.is_number_float())
        return std::isfinite(json.get<double>());
    if (json.is_structured()) {
        for (const Json& element : json)
            if (!allFinite(element))
                return false;
    }
    return true;
}

const Json* member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void requireObject(const Json& json, std::string_view typeName) {
    if (!json.is_object())
        throw DecodingError("Expected to decode " + std::string(typeName) + " from an object.");
}

/// The length of the well-formed UTF-8 sequence starting at `s[i]`, a byte
/// above ASCII; 0 when there is none (the bytes the tree's writer refuses).
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) -> unsigned {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    const auto within = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned lead = at(0);
    if (within(lead, 0xC2, 0xDF))
        return within(at(1), 0x80, 0xBF) ? 2 : 0;
    if (within(lead, 0xE0, 0xEF)) {
        const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
        return within(at(1), lo, hi) && within(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (within(lead, 0xF0, 0xF4)) {
        const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
        return within(at(1), lo, hi) && within(at(2), 0x80, 0xBF) && within(at(3), 0x80, 0xBF) ? 4
                                                                                               : 0;
    }
    return 0;
}

thread_local LossScope* innermostScope = nullptr;
/// The nested records being read on this thread, outermost first.
thread_local std::vector<std::string> readingPath;

/// The parser's lexer keeps two growing copies of every character of a
/// string besides the string itself, which for a string of megabytes costs
/// more than everything else in reading a document. A string value from
/// this long on, when it holds nothing the lexer would change or refuse
/// (no escape, no control character, well-formed UTF-8), is taken from the
/// text as it stands, and the parser sees it spelled "".
constexpr std::size_t longString = 4096;

struct LongStrings {
    /// The text with each long plain string value spelled "".
    std::string text;
    /// Those strings, by their place among all string values of the text
    /// (not keys), in order.
    std::vector<std::pair<std::size_t, std::string>> values;
};

/// None when the text holds no long plain string value.
std::optional<LongStrings> takeLongStrings(std::string_view text) {
    std::optional<LongStrings> taken;
    std::size_t copied = 0, valueIndex = 0, i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        // One string, its quotes at `i` and `end`: the lexer's own bounds,
        // so that taking it out changes no other token.
        std::size_t end = i + 1;
        bool plain = true;
        while (end < n && text[end] != '"') {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c == '\\') {
                plain = false;
                end += 2;
            } else if (c < 0x20) {
                plain = false;
                ++end;
            } else if (c < 0x80) {
                ++end;
            } else if (const std::size_t length = utf8Length(text, end)) {
                end += length;
            } else {
                plain = false;
                ++end;
            }
        }
        if (end >= n)
            break; // unterminated: the parser says so
        std::size_t next = end + 1;
        while (next < n && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' ||
                            text[next] == '\r'))
            ++next;
        if (next >= n || text[next] != ':') {
            if (plain && end - i - 1 >= longString) {
                if (!taken)
                    taken.emplace();
                taken->text.append(text.substr(copied, i + 1 - copied));
                taken->values.emplace_back(valueIndex,
                                           std::string(text.substr(i + 1, end - i - 1)));
                copied = end;
            }
            ++valueIndex;
        }
        i = end + 1;
    }
    if (taken)
        taken->text.append(text.substr(copied));
    return taken;
}

/// Parses `text` as `Json::parse` does, putting the long strings back in
/// their places; throws as it does.
Json parseWithout(std::string_view text, LongStrings& taken) {
    std::size_t valueIndex = 0, next = 0;
    return Json::parse(text, [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::value && parsed.is_string()) {
            if (next < taken.values.size() && taken.values[next].first == valueIndex)
                parsed = std::move(taken.values[next++].second);
            ++valueIndex;
        }
        return true;
    });
}

} // namespace

std::optional<Json> parseJsonTolerant(std::string_view text) {
    // Each parse takes the strings it puts back, so each takes them afresh.
    const auto parse = [](std::string_view document) {
        if (std::optional<LongStrings> taken = takeLongStrings(document))
            return parseWithout(taken->text, *taken);
        return Json::parse(document);
    };
    try {
        return parse(text);
    } catch (const Json::out_of_range& e) {
        if (e.id != numberOverflow)
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    // Rare: only a document holding such a number pays for a second pass.
    try {
        return parse(nullOverflowingNumbers(text));
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> writeJson(const Json& json) {
    if (!allFinite(json))
        return std::nullopt;
    try {
        return json.dump();
    } catch (const Json::type_error&) {
        return std::nullopt; // a string that is not UTF-8
    }
}

void JsonWriter::integer(std::int64_t n) {
    beforeValue();
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void JsonWriter::integer(std::uint64_t n) {
    beforeValue();
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void JsonWriter::real(double d) {
    beforeValue();
    if (!std::isfinite(d)) {
        failed_ = true;
        return;
    }
    // Settings hold few reals: the tree's own formatting, by definition the same.
    out_ += Json(d).dump();
}

void JsonWriter::string(std::string_view s) {
    beforeValue();
    appendString(s);
}

void JsonWriter::json(const Json& j) {
    beforeValue();
    if (const auto text = writeJson(j))
        out_ += *text;
    else
        failed_ = true;
}

void JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    levels_.push_back({.empty = true, .object = true, .firstMember = members_.size()});
}

void JsonWriter::key(std::string_view name) {
    Level& level = levels_.back();
    if (!level.empty)
        out_ += ',';
    level.empty = false;
    members_.push_back({name, out_.size()});
    appendString(name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::endObject() {
    const std::size_t first = levels_.back().firstMember;
    levels_.pop_back();
    sortMembers(first);
    members_.resize(first);
    out_ += '}';
}

void JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    levels_.push_back({.empty = true, .object = false, .firstMember = members_.size()});
}

void JsonWriter::endArray() {
    levels_.pop_back();
    out_ += ']';
}

std::optional<std::string> JsonWriter::finish() && {
    if (failed_)
        return std::nullopt;
    return std::move(out_);
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty())
        return;
    if (!levels_.back().empty)
        out_ += ',';
    levels_.back().empty = false;
}

// As the tree's writer escapes: the two-character escapes it has, other
// control characters as \u00xx, everything else as it is.
void JsonWriter::appendString(std::string_view s) {
    out_ += '"';
    std::size_t plain = 0; // start of the run not yet copied
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8Length(s, i);
            if (n == 0) {
                failed_ = true;
                return;
            }
            i += n;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out_.append(s, plain, i - plain);
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\b':
            out_ += "\\b";
            break;
        case '\f':
            out_ += "\\f";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out_.append(escaped, sizeof escaped);
        }
        }
        plain = ++i;
    }
    out_.append(s, plain, s.size() - plain);
    out_ += '"';
}

// Records list their members in order, so this only checks; anything else
// is rearranged, as the tree would have ordered it. A name given twice keeps
// its first value, as the tree keeps it: a reader meeting a name twice may
// take either.
void JsonWriter::sortMembers(std::size_t first) {
    const auto members = std::span(members_).subspan(first);
    const auto byName = [](const Member& a, const Member& b) { return a.name < b.name; };
    const auto sameName = [](const Member& a, const Member& b) { return a.name == b.name; };
    if (std::adjacent_find(members.begin(), members.end(), [&](const Member& a, const Member& b) {
            return !byName(a, b);
        }) == members.end())
        return;
    // Each member's text runs from its name to the comma before the next.
    std::vector<std::string_view> texts;
    const std::string_view all(out_);
    for (std::size_t k = 0; k < members.size(); ++k) {
        const std::size_t end = k + 1 < members.size() ? members[k + 1].at - 1 : all.size();
        texts.push_back(all.substr(members[k].at, end - members[k].at));
    }
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return byName(members[a], members[b]); });
    std::string sorted;
    sorted.reserve(all.size() - members.front().at);
    const Member* previous = nullptr;
    for (std::size_t k : order) {
        if (previous && sameName(*previous, members[k]))
            continue;
        previous = &members[k];
        if (!sorted.empty())
            sorted += ',';
        sorted += texts[k];
    }
    out_.replace(members.front().at, std::string::npos, sorted);
}

StrictReader::StrictReader(const Json& json, std::string_view typeName)
    : json_(json) {
    requireObject(json, typeName);
}

const Json* StrictReader::find(std::string_view key) const {
    return member(json_, key);
}

TolerantReader::TolerantReader(const Json& json, std::string_view typeName)
    : json_(json) {
    requireObject(json, typeName);
}

const Json* TolerantReader::find(std::string_view key) const {
    const Json* v = member(json_, key);
    return v && !v->is_null() ? v : nullptr;
}

LossScope::LossScope()
    : outer_(innermostScope) {
    innermostScope = this;
}

LossScope::~LossScope() {
    innermostScope = outer_;
}

void LossScope::report(std::string_view member) {
    std::string path;
    for (const std::string& step : readingPath)
        path += step + ".";
    path += member;
    if (!path.empty() && path.back() == '.')
        path.pop_back();
    for (LossScope* s = innermostScope; s; s = s->outer_) {
        s->lossy_ = true;
        if (!path.empty() && std::find(s->lost_.begin(), s->lost_.end(), path) == s->lost_.end())
            s->lost_.push_back(path);
    }
}

LossScope::Step::Step(std::string_view member) {
    readingPath.emplace_back(member);
}

LossScope::Step::~Step() {
    readingPath.pop_back();
}

std::pair<std::size_t, const Json*> payloadCase(const Json& json,
                                                std::span<const std::string_view> caseNames) {
    static const std::string wrongCount = "Invalid number of keys found, expected one.";
    if (!json.is_object())
        throw DecodingError("Expected to decode Dictionary.");
    std::optional<std::size_t> found;
    const Json* payload = nullptr;
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        if (const Json* v = member(json, caseNames[i])) {
            if (found)
                throw DecodingError(wrongCount);
            found = i;
            payload = v;
        }
    }
    if (!found)
        throw DecodingError(wrongCount);
    if (!payload->is_object())
        throw DecodingError("Expected to decode Dictionary.");
    return {*found, payload};
}

Json payloadObject(std::string_view caseName, Json payloads) {
    Json out = Json::object();
    out[std::string(caseName)] = std::move(payloads);
    return out;
}

} // namespace dovrane
