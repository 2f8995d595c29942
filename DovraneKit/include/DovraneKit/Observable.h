#pragma once

// Observable values and listener lists, with the order the controllers rely
// on:
//  - a `Published` value tells its subscribers the new value *before* it is
//    stored, so a subscriber that reads the property in its callback still
//    sees the old value;
//  - a subscriber that skips the current value and receives on the main
//    queue (`sinkLater`) runs after the store, and reads the new value;
//  - subscribers and listeners run in the order they were added.
//
// Not thread-safe: owners and subscribers live on the main thread.

#include "DovraneKit/Scheduling.h"
#include "DovraneKit/Subscription.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dovrane {

/// Callbacks run in the order they were added. Adding or cancelling one
/// while the list runs takes effect from the next run.
template <class... Args>
class Listeners {
public:
    using Callback = std::function<void(Args...)>;

    /// Adds a callback for good.
    void add(Callback callback) {
        entries_.push_back(std::make_shared<Entry>(std::move(callback)));
    }

    /// Adds a callback until the subscription ends.
    [[nodiscard]] Subscription subscribe(Callback callback) {
        auto entry = std::make_shared<Entry>(std::move(callback));
        entries_.push_back(entry);
        return Subscription([this, weak = std::weak_ptr<Entry>(entry)] {
            if (auto e = weak.lock()) {
                e->active = false;
                std::erase(entries_, e);
            }
        });
    }

    void operator()(const Args&... args) const {
        const auto snapshot = entries_;
        for (const auto& entry : snapshot) {
            if (entry->active) {
                entry->callback(args...);
            }
        }
    }

    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        explicit Entry(Callback c)
            : callback(std::move(c)) {}
        Callback callback;
        bool active = true;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
};

/// A value whose changes are announced to subscribers before they are
/// stored. The owner must outlive its subscriptions or cancel them first.
template <class T>
class Published {
public:
    explicit Published(T initial = T{})
        : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    /// Tells every subscriber the new value, in the order they subscribed,
    /// then stores it. Every set announces, equal or not.
    void set(T value) {
        willChange_(value);
        value_ = std::move(value);
    }

    /// An in-place change: `change` edits a copy, which is then set.
    template <class F>
    void modify(F&& change) {
        T copy = value_;
        std::forward<F>(change)(copy);
        set(std::move(copy));
    }

    /// Calls `callback` with the current value now, then with every new
    /// value before it is stored.
    [[nodiscard]] Subscription sink(std::function<void(const T&)> callback) {
        callback(value_);
        return willChange_.subscribe(std::move(callback));
    }

    /// Skips the current value; every later value is handed to `callback`
    /// on `queue`, after it was stored. A value still on its way when the
    /// subscription ends is dropped.
    [[nodiscard]] Subscription sinkLater(Queue& queue, std::function<void(const T&)> callback) {
        auto live = std::make_shared<bool>(true);
        auto shared = std::make_shared<std::function<void(const T&)>>(std::move(callback));
        auto inner = willChange_.subscribe([&queue, live, shared](const T& value) {
            queue.async([live, shared, value] {
                if (*live) {
                    (*shared)(value);
                }
            });
        });
        return Subscription([live, inner = std::make_shared<Subscription>(std::move(inner))] {
            *live = false;
            inner->cancel();
        });
    }

private:
    T value_;
    Listeners<T> willChange_;
};

} // namespace dovrane
