#pragma once

// The default of every closure of the helper's seams. A test fills only the
// closures it uses; should the code under test reach one it left empty, the
// process stops naming that closure, where an empty std::function would
// throw a nameless std::bad_function_call, or worse, on the tap thread.

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace dovrane::keys {

/// Stops the process: `seam` was called but never filled.
[[noreturn]] inline void unfilledSeamCalled(const char* seam) {
    std::fprintf(stderr, "DovraneKeys: %s was called but never filled\n", seam);
    std::fflush(stderr);
    std::abort();
}

/// Converts to a closure of any signature that stops naming `seam`, given
/// qualified, as in `Unfilled{"Helper::Outside::ownPid"}`.
struct Unfilled {
    const char* seam;

    template <class R, class... Args>
    operator std::function<R(Args...)>() const {
        return [seam = seam](Args...) -> R { unfilledSeamCalled(seam); };
    }
};

} // namespace dovrane::keys
