/*
 * Turns a Message record into a Notice of a name, an optional object string and a property-list
 * user info, and turns those three back into a record. Encoding visits the variant and lets the
 * overloads of objectOf and infoOf supply the parts; decoding compares the name with the variant's
 * alternatives and hands the match to its read overload. Both directions share the member keys, so
 * a record's infoOf and read must change together. An unknown name, or a required part that is
 * missing or of the wrong type, gives nullopt, while a flag falls back to false.
 */
#include "DovraneKit/KeysMessages.h"

#include "DovraneKit/RawEnum.h"

#include <type_traits>
#include <utility>

namespace dovrane {

namespace {

// The members of the messages' user info: property-list strings, integers
// and booleans.
constexpr std::string_view indexKey = "index";         // focusButton
constexpr std::string_view eventKey = "event";         // switcher
constexpr std::string_view backwardsKey = "backwards"; // switcher
constexpr std::string_view actionKey = "action";       // window and extra
// KeyPanel carries its flag under this key too; the message name tells the two apart.
constexpr std::string_view onKey = "on";               // capture
constexpr std::string_view keyKey = "key";             // captured
constexpr std::string_view fineKey = "fine";           // captured
constexpr std::string_view trustedKey = "trusted";     // alive

// The result points into info, so it must not outlive the map.
const PlistValue* member(const PlistMap& info, std::string_view key) {
    const auto it = info.find(key);
    return it == info.end() ? nullptr : &it->second;
}

const std::string* string(const PlistMap& info, std::string_view key) {
    const PlistValue* value = member(info, key);
    return value ? value->asString() : nullptr;
}

/// A flag that only refines its message: false unless a true boolean.
bool flag(const PlistMap& info, std::string_view key) {
    const PlistValue* value = member(info, key);
    const bool* b = value ? value->asBool() : nullptr;
    return b && *b;
}

// An absent key, a value that is not a string and a text that fromRaw does not know all end as the
// same nullopt.
template <class E>
std::optional<E> raw(const PlistMap& info, std::string_view key) {
    const std::string* text = string(info, key);
    return text ? fromRaw<E>(*text) : std::nullopt;
}

PlistMap::value_type entry(std::string_view key, PlistValue value) {
    return {std::string(key), std::move(value)};
}

} // namespace

// Flattens the variant to one word plus the fine flag. An Arrow gives its raw value and its own
// flag; the others give a fixed word and false. captureKeyFromUserInfo compares with the same
// literals, so they must match there. The last branch takes whatever type is left, so a new
// alternative needs its own branch or it is sent as "ended".
PlistMap userInfo(const CaptureKey& key) {
    const auto [name, fine] = std::visit(
        [](const auto& k) -> std::pair<std::string_view, bool> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, capturekey::Arrow>)
                return {rawValue(k.arrow), k.fine};
            else if constexpr (std::is_same_v<K, capturekey::Commit>)
                return {"commit", false};
            else if constexpr (std::is_same_v<K, capturekey::Cancel>)
                return {"cancel", false};
            else
                return {"ended", false};
        },
        key);
    return {entry(keyKey, std::string(name)), entry(fineKey, fine)};
}

std::optional<CaptureKey> captureKeyFromUserInfo(const PlistMap& info) {
    const std::string* name = string(info, keyKey);
    if (!name)
        return std::nullopt;
    // The fixed words are tested before the arrow names, so no Arrow case may have one of them as
    // its raw value: it would be read back as the wrong record.
    if (*name == "commit")
        return capturekey::Commit{};
    if (*name == "cancel")
        return capturekey::Cancel{};
    if (*name == "ended")
        return capturekey::Ended{};
    const auto arrow = fromRaw<Arrow>(*name);
    if (!arrow)
        return std::nullopt;
    // Only the name is required; without the flag the arrow is still read, with fine false.
    return capturekey::Arrow{*arrow, flag(info, fineKey)};
}

namespace KeysBridge {

namespace {

// One overload per record of each of the three: the object, the user info,
// and the record read back from both.

template <class M>
std::optional<std::string> objectOf(const M&) {
    // The fallback for records that carry no object. Overload resolution prefers the plain
    // functions for NewTextFile and NewFolder over this template.
    return std::nullopt;
}
std::optional<std::string> objectOf(const NewTextFile& m) {
    return m.folder;
}
std::optional<std::string> objectOf(const NewFolder& m) {
    return m.folder;
}

template <class M>
PlistMap infoOf(const M&) {
    // A record without its own infoOf travels with an empty user info.
    return {};
}
PlistMap infoOf(const FocusButton& m) {
    return {entry(indexKey, m.index)};
}
PlistMap infoOf(const Switcher& m) {
    return {entry(eventKey, std::string(rawValue(m.event))), entry(backwardsKey, m.backwards)};
}
PlistMap infoOf(const Window& m) {
    return {entry(actionKey, std::string(rawValue(m.action)))};
}
PlistMap infoOf(const Extra& m) {
    return {entry(actionKey, std::string(rawValue(m.action)))};
}
PlistMap infoOf(const Captured& m) {
    return userInfo(m.key);
}
PlistMap infoOf(const Alive& m) {
    return {entry(trustedKey, m.trusted)};
}
PlistMap infoOf(const Capture& m) {
    return {entry(onKey, m.on)};
}
PlistMap infoOf(const KeyPanel& m) {
    return {entry(onKey, m.on)};
}

using Object = std::optional<std::string>;

// The std::type_identity argument holds no data. It picks the overload by record type, which the
// return type alone could not do.
template <class M>
std::optional<M> read(std::type_identity<M>, const Object&, const PlistMap&) {
    static_assert(std::is_empty_v<M>, "a record with members reads them in its own overload");
    return M{};
}
std::optional<FocusButton> read(std::type_identity<FocusButton>, const Object&,
                                const PlistMap& info) {
    const PlistValue* value = member(info, indexKey);
    const std::int64_t* index = value ? value->asInteger() : nullptr;
    // The property list holds 64-bit integers and the record an int, so a number such as
    // 3000000000 is refused rather than narrowed into some other index.
    if (!index || *index < std::numeric_limits<int>::min() ||
        *index > std::numeric_limits<int>::max())
        return std::nullopt;
    return FocusButton{static_cast<int>(*index)};
}
std::optional<Switcher> read(std::type_identity<Switcher>, const Object&, const PlistMap& info) {
    const auto event = raw<KeyRouter::SwitcherEvent>(info, eventKey);
    if (!event)
        return std::nullopt;
    return Switcher{*event, flag(info, backwardsKey)};
}
std::optional<Window> read(std::type_identity<Window>, const Object&, const PlistMap& info) {
    const auto action = raw<WindowAction>(info, actionKey);
    if (!action)
        return std::nullopt;
    return Window{*action};
}
std::optional<Extra> read(std::type_identity<Extra>, const Object&, const PlistMap& info) {
    const auto action = raw<KeyAction>(info, actionKey);
    if (!action)
        return std::nullopt;
    return Extra{*action};
}
std::optional<Captured> read(std::type_identity<Captured>, const Object&, const PlistMap& info) {
    auto key = captureKeyFromUserInfo(info);
    if (!key)
        return std::nullopt;
    return Captured{std::move(*key)};
}
std::optional<Alive> read(std::type_identity<Alive>, const Object&, const PlistMap& info) {
    // A missing or non-boolean flag still gives a record, here with trusted false; Capture and
    // KeyPanel are read in the same way.
    return Alive{flag(info, trustedKey)};
}
std::optional<Capture> read(std::type_identity<Capture>, const Object&, const PlistMap& info) {
    return Capture{flag(info, onKey)};
}
std::optional<KeyPanel> read(std::type_identity<KeyPanel>, const Object&, const PlistMap& info) {
    return KeyPanel{flag(info, onKey)};
}
std::optional<NewTextFile> read(std::type_identity<NewTextFile>, const Object& folder,
                                const PlistMap&) {
    // The folder travels as the object, not in the user info, and there is no default for it.
    if (!folder)
        return std::nullopt;
    return NewTextFile{*folder};
}
std::optional<NewFolder> read(std::type_identity<NewFolder>, const Object& folder,
                              const PlistMap&) {
    if (!folder)
        return std::nullopt;
    return NewFolder{*folder};
}

template <std::size_t... I>
std::optional<Message> decodeAny(std::string_view name, const Object& object,
                                 const PlistMap& userInfo, std::index_sequence<I...>) {
    std::optional<Message> message;
    const auto tryOne = [&]<class M>(std::type_identity<M> type) {
        if (name != M::name)
            return false;
        if (auto record = read(type, object, userInfo))
            message = std::move(*record);
        // True means that the name matched, not that the record could be read. It stops the fold,
        // so a known name with bad contents leaves message empty and no later alternative is
        // tried.
        return true;
    };
    (tryOne(std::type_identity<std::variant_alternative_t<I, Message>>{}) || ...);
    return message;
}

} // namespace

Notice encode(const Message& message) {
    return std::visit(
        [](const auto& m) {
            return Notice{std::string(m.name), objectOf(m), infoOf(m)};
        },
        message);
}

std::optional<Message> decode(std::string_view name, const std::optional<std::string>& object,
                              const PlistMap& userInfo) {
    // The sequence takes its length from the variant, so a new alternative is tried here without a
    // change.
    return decodeAny(name, object, userInfo,
                     std::make_index_sequence<std::variant_size_v<Message>>{});
}

} // namespace KeysBridge

} // namespace dovrane
