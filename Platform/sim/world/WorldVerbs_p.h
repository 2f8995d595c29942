#pragma once

// Private to the simulation: the world's verbs as one table from name to
// handler, built once. Each area of the world adds its own verbs (WorldVerbs.cpp
// the tester's, the window server's and the workspace's; the other World*.cpp
// files theirs). A handler reads its arguments through `Verb` and answers a
// typed value; `World::call` turns that into JSON, and a `Failure` into
// {"error": text}, in one place.

#include "sim/world/World_p.h"

#include <concepts>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace sim {

/// Whether a verb runs under the world's lock. Input and the verbs that
/// wait for it go through the event thread, which takes the lock itself.
enum class Locking { world, none };

/// One call of a verb: who asks, with what, and the world it works on.
struct Verb {
    World& world;
    World::Private* d;
    const Json& args;
    const Caller& caller;
    /// The world's lock, held for the call; null for verbs run without it.
    /// A handler may release it around work that calls back into the world.
    std::unique_lock<std::mutex>* lock;

    /// The argument `key`, or `fallback` when it is absent.
    template <class T>
    T get(const char* key, T fallback) const {
        return args.value(key, std::move(fallback));
    }
    std::string text(const char* key) const { return args.value(key, std::string()); }
    bool has(const char* key) const { return args.contains(key); }
    /// The "pid" argument, 0 when absent.
    pid_t pid() const { return args.value("pid", pid_t{0}); }
    /// The "window" argument, 0 when absent.
    WindowNumber window() const { return args.value("window", WindowNumber{0}); }
    /// The app the tester names: by "pid", or by bundle identifier or name
    /// ("name"); 0 when none.
    pid_t app() const;
    /// The caller holds Screen Recording access.
    bool screenRecording() const;
};

/// A verb that could not be carried out, and why.
struct Failure {
    std::string text;
};

/// A verb carried out that has nothing to tell: answers {}.
struct Done {};

/// A handler's answer when it can fail: a value, or a failure.
template <class T = Done>
class Reply {
public:
    Reply() = default;
    Reply(T value)
        : answer_(std::in_place_index<0>, std::move(value)) {}
    Reply(Failure failure)
        : answer_(std::move(failure)) {}

    const Failure* failure() const { return std::get_if<Failure>(&answer_); }
    T& value() { return std::get<0>(answer_); }

private:
    std::variant<T, Failure> answer_;
};

inline Failure fail(std::string text) {
    return Failure{std::move(text)};
}

template <class T>
struct IsReply : std::false_type {};
template <class T>
struct IsReply<Reply<T>> : std::true_type {};

/// The one conversion of a handler's answer to what the caller sees.
template <class T>
Json answerJson(T&& answer) {
    using A = std::remove_cvref_t<T>;
    if constexpr (IsReply<A>::value) {
        if (const Failure* f = answer.failure())
            return error(f->text);
        return answerJson(std::move(answer.value()));
    } else if constexpr (std::same_as<A, Done>)
        return Json::object();
    else if constexpr (std::same_as<A, Failure>)
        return error(answer.text);
    else
        return Json(std::forward<T>(answer));
}

class VerbTable {
public:
    struct Entry {
        Locking locking = Locking::world;
        std::function<Json(Verb&)> run;
    };

    /// Adds a verb (or several names of one) answered by `handler`, a
    /// callable taking `Verb&`. A name added twice is a mistake of the
    /// build: it stops the program at once.
    template <class F>
    void add(std::initializer_list<std::string_view> names, F handler,
             Locking locking = Locking::world) {
        auto run = [handler = std::move(handler)](Verb& v) -> Json {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, Verb&>>) {
                handler(v);
                return Json::object();
            } else
                return answerJson(handler(v));
        };
        for (std::string_view name : names)
            insert(name, Entry{locking, run});
    }
    template <class F>
    void add(std::string_view name, F handler, Locking locking = Locking::world) {
        add({name}, std::move(handler), locking);
    }

    const Entry* find(std::string_view name) const {
        const auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    void insert(std::string_view name, Entry entry);

    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

// Each area adds its verbs.
void addWorldVerbs(VerbTable& verbs);
void addAccessibilityVerbs(VerbTable& verbs);
void addDeviceVerbs(VerbTable& verbs);
void addDockVerbs(VerbTable& verbs);
void addExtensionVerbs(VerbTable& verbs);
void addFinderVerbs(VerbTable& verbs);
void addPanelVerbs(VerbTable& verbs);
void addStatusBarVerbs(VerbTable& verbs);
void addSystemVerbs(VerbTable& verbs);
void addWindowVerbs(VerbTable& verbs);

} // namespace sim
