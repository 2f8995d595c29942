#include "DovraneKit/Json.h"

namespace dovrane {

std::optional<Json> parseJson(std::string_view text) {
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

namespace {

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
