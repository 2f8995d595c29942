#pragma once

// Reading and writing the library's records as JSON.
//
// Two modes share these codecs:
//  - strict: keyboard records (strokes, rules, outputs, remaps, swaps) are
//    read whole or not at all; `decode` throws DecodingError on the first
//    problem and nothing is partly read.
//  - tolerant: settings records are read field by field with `readTolerant`,
//    where a missing, null or unreadable member leaves its field at the
//    default and reading goes on (see TolerantReader).
//
// A type takes part by specialising Codec<T> with `decode` and `encode`.
// Numbers are checked: an integer that does not fit its field, a fraction
// where an integer is wanted, and any non-finite number are unreadable.

#include "DovraneKit/EnumSet.h"
#include "DovraneKit/RawEnum.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

using Json = nlohmann::json;
/// For documents whose member order is part of the format.
using OrderedJson = nlohmann::ordered_json;

/// A value that could not be read. Thrown only by the strict readers; the
/// public entry points of the records turn it into an empty result.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
struct Codec;

template <class T>
T decode(const Json& json) {
    return Codec<T>::decode(json);
}

template <class T>
Json encode(const T& value) {
    return Codec<T>::encode(value);
}

/// `decode` without the exception, for callers that only need yes or no.
template <class T>
std::optional<T> tryDecode(const Json& json) {
    try {
        return Codec<T>::decode(json);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

/// Parses text as JSON; nothing for text that is not JSON.
std::optional<Json> parseJson(std::string_view text);

/// `parseJson` for stored documents read tolerantly: a number too large for
/// a double (such as 1e400, which the plain parser refuses) reads as null,
/// so that it costs its own member rather than the whole document; each one
/// is reported to the open LossScopes. Nothing for text that is not JSON.
std::optional<Json> parseJsonTolerant(std::string_view text);

/// Compact JSON text, or nothing when `json` holds a number that is not
/// finite (JSON cannot spell it, and writing null would change the value)
/// or a string that is not UTF-8.
std::optional<std::string> writeJson(const Json& json);

/// Writes JSON text as it goes, without building the tree: the very text
/// `writeJson` gives for the same value built as a tree (compact, members in
/// the tree's order of their names, the same escaping and numbers), and
/// nothing for the same values. A record writes itself by listing its
/// members once for both ways (see `buildObject` and `object`); one that
/// does not is built as a tree and written as such.
class JsonWriter {
public:
    void null() { beforeValue(), out_ += "null"; }
    void boolean(bool b) { beforeValue(), out_ += b ? "true" : "false"; }
    void integer(std::int64_t n);
    void integer(std::uint64_t n);
    /// Nothing is written in the end when `d` is not finite.
    void real(double d);
    /// Nothing is written in the end when `s` is not UTF-8.
    void string(std::string_view s);
    /// A value built as a tree, as `writeJson` writes it.
    void json(const Json& j);

    /// Any value with a codec.
    template <class T>
    void value(const T& v);

    void beginObject();
    /// The next member's name. It must outlive the object (a literal, or a
    /// key of the container being written): members written out of order
    /// are put in order when the object ends. A name given twice in one
    /// object keeps its first value, as the tree does.
    void key(std::string_view name);
    void endObject();
    void beginArray();
    void endArray();

    /// An object whose members `each(members)` lists, calling
    /// `members(name, value)` or `members.object(name, each)` per member.
    template <class Each>
    void object(Each each);

    /// The text, or nothing when a number was not finite or a string was not
    /// UTF-8.
    std::optional<std::string> finish() &&;

private:
    class Members;
    struct Level {
        bool empty = true;
        bool object = false;
        std::size_t firstMember = 0; // into members_
    };
    struct Member {
        std::string_view name;
        std::size_t at; // where its name starts in out_
    };

    void beforeValue();
    void appendString(std::string_view s);
    void sortMembers(std::size_t first);

    std::string out_;
    std::vector<Level> levels_;
    std::vector<Member> members_;
    bool afterKey_ = false;
    bool failed_ = false;
};

/// Builds an object whose members `each(members)` lists, as `object` writes
/// it: the tree form of a record whose members are listed once.
template <class Each>
Json buildObject(Each each);

/// `writeJson(encode(value))`, written directly.
template <class T>
requires(!std::same_as<T, Json>) std::optional<std::string> writeJson(const T& value) {
    JsonWriter w;
    w.value(value);
    return std::move(w).finish();
}

// ---------------------------------------------------------------- scalars

template <>
struct Codec<bool> {
    static bool decode(const Json& j) {
        if (!j.is_boolean())
            throw DecodingError("Expected to decode Bool.");
        return j.get<bool>();
    }
    static Json encode(bool v) { return v; }
    static void write(JsonWriter& w, bool v) { w.boolean(v); }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> {
    static T decode(const Json& j) {
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw DecodingError("Number " + std::to_string(v) + " does not fit.");
            return static_cast<T>(v);
        }
        if (j.is_number_integer()) {
            const auto v = j.get<std::int64_t>();
            if (!inRange(v))
                throw DecodingError("Number " + std::to_string(v) + " does not fit.");
            return static_cast<T>(v);
        }
        if (j.is_number_float())
            return fromReal(j.get<double>());
        throw DecodingError("Expected to decode a number.");
    }
    static Json encode(T v) { return v; }
    static void write(JsonWriter& w, T v) {
        if constexpr (std::is_signed_v<T>)
            w.integer(static_cast<std::int64_t>(v));
        else
            w.integer(static_cast<std::uint64_t>(v));
    }

private:
    static bool inRange(std::int64_t v) {
        if constexpr (std::is_signed_v<T>)
            return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
        else
            return v >= 0 && static_cast<std::uint64_t>(v) <=
                                 static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    }
    // A real number counts only when it is a whole number inside the
    // field's range; the range check comes before any conversion.
    static T fromReal(double d) {
        if (!std::isfinite(d) || d != std::trunc(d))
            throw DecodingError("Number is not an integer.");
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        // 2^bits as a double: the first value past the maximum.
        constexpr double hiExclusive =
            2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
        if (d < lo || d >= hiExclusive)
            throw DecodingError("Number does not fit.");
        return static_cast<T>(d);
    }
};

template <>
struct Codec<double> {
    static double decode(const Json& j) {
        if (!j.is_number())
            throw DecodingError("Expected to decode Double.");
        const double v = j.get<double>();
        if (!std::isfinite(v))
            throw DecodingError("Number is not finite.");
        return v;
    }
    static Json encode(double v) { return v; }
    static void write(JsonWriter& w, double v) { w.real(v); }
};

template <>
struct Codec<std::string> {
    static std::string decode(const Json& j) {
        if (!j.is_string())
            throw DecodingError("Expected to decode String.");
        return j.get<std::string>();
    }
    static Json encode(const std::string& v) { return v; }
    static void write(JsonWriter& w, const std::string& v) { w.string(v); }
};

template <RawEnum E>
struct Codec<E> {
    static E decode(const Json& j) {
        if (!j.is_string())
            throw DecodingError("Expected to decode String.");
        const auto& s = j.get_ref<const std::string&>();
        if (auto c = fromRaw<E>(s))
            return *c;
        throw DecodingError("Cannot initialize from invalid String value " + s);
    }
    static Json encode(E v) { return std::string(rawValue(v)); }
    static void write(JsonWriter& w, E v) { w.string(rawValue(v)); }
};

/// The JSON scalars read into a type that can hold any of them (a
/// property-list value, an Accessibility value): true and false, whole
/// numbers as 64-bit integers, other numbers as reals, and text. Nothing for
/// null, arrays and objects, which each such type reads in its own way.
template <class V>
std::optional<V> decodeScalar(const Json& j) {
    if (j.is_boolean())
        return V(j.get<bool>());
    if (j.is_number_integer())
        return V(j.get<std::int64_t>());
    if (j.is_number())
        return V(j.get<double>());
    if (j.is_string())
        return V(j.get<std::string>());
    return std::nullopt;
}

// ------------------------------------------------------------ containers

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array())
            throw DecodingError("Expected to decode Array.");
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& e : j)
            out.push_back(Codec<T>::decode(e));
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& e : v)
            out.push_back(Codec<T>::encode(e));
        return out;
    }
    static void write(JsonWriter& w, const std::vector<T>& v) {
        w.beginArray();
        for (const auto& e : v)
            w.value(e);
        w.endArray();
    }
};

/// Maps with text keys are JSON objects.
template <class T>
struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Json& j) {
        if (!j.is_object())
            throw DecodingError("Expected to decode Dictionary.");
        std::map<std::string, T> out;
        for (const auto& [k, v] : j.items())
            out.emplace(k, Codec<T>::decode(v));
        return out;
    }
    static Json encode(const std::map<std::string, T>& m) {
        Json out = Json::object();
        for (const auto& [k, v] : m)
            out[k] = Codec<T>::encode(v);
        return out;
    }
    static void write(JsonWriter& w, const std::map<std::string, T>& m) {
        w.beginObject();
        for (const auto& [k, v] : m) {
            w.key(k);
            w.value(v);
        }
        w.endObject();
    }
};

/// Sets of cases are arrays of raw strings; duplicates collapse.
template <RawEnum E>
struct Codec<EnumSet<E>> {
    static EnumSet<E> decode(const Json& j) {
        EnumSet<E> out;
        for (E c : Codec<std::vector<E>>::decode(j))
            out.insert(c);
        return out;
    }
    static Json encode(const EnumSet<E>& s) {
        Json out = Json::array();
        s.forEach([&](E c) { out.push_back(std::string(rawValue(c))); });
        return out;
    }
    static void write(JsonWriter& w, const EnumSet<E>& s) {
        w.beginArray();
        s.forEach([&](E c) { w.string(rawValue(c)); });
        w.endArray();
    }
};

// ------------------------------------------------------- strict records

/// Reads the members of one JSON object strictly. Members it is not asked
/// for are ignored.
class StrictReader {
public:
    /// Fails unless `json` is an object.
    explicit StrictReader(const Json& json, std::string_view typeName = "record");

    /// A member that must be present with a readable value.
    template <class T>
    T required(std::string_view key) const {
        const Json* v = find(key);
        if (!v)
            throw DecodingError("No value associated with key \"" + std::string(key) + "\".");
        if (v->is_null())
            throw DecodingError("Expected value for key \"" + std::string(key) +
                                "\" but found null instead.");
        return Codec<T>::decode(*v);
    }

    /// A member that may be missing or null (then `fallback`); present, it
    /// must read.
    template <class T>
    T optional(std::string_view key, T fallback) const {
        const Json* v = find(key);
        if (!v || v->is_null())
            return fallback;
        return Codec<T>::decode(*v);
    }

    /// A member that never fails the record: anything unreadable is absent.
    template <class T>
    std::optional<T> lenient(std::string_view key) const {
        const Json* v = find(key);
        if (!v || v->is_null())
            return std::nullopt;
        return tryDecode<T>(*v);
    }

    const Json* find(std::string_view key) const;

private:
    const Json& json_;
};

// ------------------------------------------------------- tolerant records

/// Collects, for the reads made on this thread while it lives, whether any
/// tolerant reader (nested records included) skipped a member that was
/// present, and which. Scopes nest; a loss is reported to every open scope.
class LossScope {
public:
    LossScope();
    ~LossScope();
    LossScope(const LossScope&) = delete;
    LossScope& operator=(const LossScope&) = delete;

    bool lossy() const { return lossy_; }
    /// The members skipped, by their path from the outermost record read
    /// ("keyboard.layout"), each once, in the order met.
    const std::vector<std::string>& lost() const { return lost_; }

    /// Marks every open scope of this thread: something present could not
    /// be read; `member` names it within the record being read, when known.
    static void report(std::string_view member = {});

    /// Names a nested record being read, for the paths of its losses.
    class Step {
    public:
        explicit Step(std::string_view member);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
    };

private:
    LossScope* outer_;
    bool lossy_ = false;
    std::vector<std::string> lost_;
};

/// The one reading rule of every settings record: the value must be an
/// object (or reading the record fails); then each field is looked up by
/// its exact name, and a missing, null or unreadable member leaves the
/// field at its default. Numbers are taken as they are, with no clamping.
///
/// Each member present but unreadable is reported to the open LossScopes, so
/// that the settings store can keep the original bytes before it first
/// writes over what it could not read.
class TolerantReader {
public:
    explicit TolerantReader(const Json& json, std::string_view typeName = "record");

    template <class T>
    void field(std::string_view key, T& into) {
        const Json* v = find(key);
        if (!v || v->is_null())
            return;
        try {
            const LossScope::Step step(key);
            into = Codec<T>::decode(*v);
        } catch (const DecodingError&) {
            noteLoss(key);
        }
    }

    /// A field that may hold nothing: missing or null leaves it as it is;
    /// a readable value fills it.
    template <class T>
    void field(std::string_view key, std::optional<T>& into) {
        const Json* v = find(key);
        if (!v)
            return;
        try {
            const LossScope::Step step(key);
            into = Codec<T>::decode(*v);
        } catch (const DecodingError&) {
            noteLoss(key);
        }
    }

    /// For a field read by hand: the member, or null when missing or null.
    const Json* find(std::string_view key) const;

    /// Marks that a member (`key`, when given) was present but could not be
    /// read.
    void noteLoss(std::string_view key = {}) { LossScope::report(key); }

private:
    const Json& json_;
};

// ------------------------------------------------- enumerations with payloads

/// Finds the single member of `json` named after one of `caseNames`.
/// Members with other names are ignored; zero or several case members fail
/// with "Invalid number of keys found, expected one.". Returns the index
/// into `caseNames` and the member's value, which must be an object.
std::pair<std::size_t, const Json*> payloadCase(const Json& json,
                                                std::span<const std::string_view> caseNames);

/// The object `{"<name>": {"_0": a, "_1": b}}` that holds one case.
Json payloadObject(std::string_view caseName, Json payloads = Json::object());

// ------------------------------------------------ writing without the tree

template <class T>
concept WritesDirectly = requires(JsonWriter& w, const T& v) {
    Codec<T>::write(w, v);
};

template <class T>
void JsonWriter::value(const T& v) {
    if constexpr (WritesDirectly<T>)
        Codec<T>::write(*this, v);
    else
        json(Codec<T>::encode(v));
}

/// What a record's member list is given when it is written.
class JsonWriter::Members {
public:
    explicit Members(JsonWriter& w)
        : w_(w) {}
    template <class T>
    void operator()(std::string_view name, const T& v) {
        w_.key(name);
        w_.value(v);
    }
    template <class Each>
    void object(std::string_view name, Each each) {
        w_.key(name);
        w_.object(each);
    }

private:
    JsonWriter& w_;
};

template <class Each>
void JsonWriter::object(Each each) {
    beginObject();
    Members members(*this);
    each(members);
    endObject();
}

/// What a record's member list is given when it is built as a tree.
class JsonObjectBuilder {
public:
    template <class T>
    void operator()(std::string_view name, const T& v) {
        json_.emplace(std::string(name), Codec<T>::encode(v));
    }
    template <class Each>
    void object(std::string_view name, Each each) {
        json_.emplace(std::string(name), buildObject(each));
    }
    Json take() && { return std::move(json_); }

private:
    Json json_ = Json::object();
};

template <class Each>
Json buildObject(Each each) {
    JsonObjectBuilder members;
    each(members);
    return std::move(members).take();
}

} // namespace dovrane
