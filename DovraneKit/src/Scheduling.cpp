#include "DovraneKit/Scheduling.h"

#include <utility>
#include <vector>

namespace dovrane {

struct CancelToken::State {
    bool cancelled = false;
    std::uint64_t nextKey = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers;
};

CancelToken::CancelToken()
    : state_(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const {
    return state_->cancelled;
}

void CancelToken::cancel() const {
    if (state_->cancelled)
        return;
    state_->cancelled = true;
    // A handler may add or remove handlers of this very token; take the list
    // first so that it runs exactly the ones present now.
    auto handlers = std::exchange(state_->handlers, {});
    for (auto& [key, handler] : handlers)
        handler();
}

std::uint64_t CancelToken::onCancel(std::function<void()> handler) const {
    const std::uint64_t key = state_->nextKey++;
    if (state_->cancelled)
        handler();
    else
        state_->handlers.emplace_back(key, std::move(handler));
    return key;
}

void CancelToken::removeHandler(std::uint64_t key) const {
    std::erase_if(state_->handlers, [key](const auto& h) { return h.first == key; });
}

} // namespace dovrane
