#include "DovraneKit/Json.h"

#include <algorithm>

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

thread_local LossScope* innermostScope = nullptr;

} // namespace

std::optional<Json> parseJsonTolerant(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::out_of_range& e) {
        if (e.id != numberOverflow)
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    // Rare: only a document holding such a number pays for a second pass.
    return parseJson(nullOverflowingNumbers(text));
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

void LossScope::report() {
    for (LossScope* s = innermostScope; s; s = s->outer_)
        s->lossy_ = true;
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
