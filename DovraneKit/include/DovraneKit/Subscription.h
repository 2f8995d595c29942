#pragma once

// What a subscriber holds: the subscription lasts as long as this does, and
// ends when it is cancelled or destroyed. Move-only. Not thread-safe: the
// owner cancels on its own thread.

#include <functional>
#include <utility>

namespace dovrane {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept
        : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }

private:
    std::function<void()> cancel_;
};

} // namespace dovrane
