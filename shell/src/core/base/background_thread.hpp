#pragma once
// The one way the program starts a thread of its own: a body on a new thread, detached or joined
// at once, with the system's default stack or a given size.
#include <cstddef>
#include <functional>
#include <memory>

#include "core/base/result.hpp"

namespace zc {

namespace detail {
Result<void> start_thread(std::function<void()> body, std::size_t stack_size, bool join);
}

// Starts `body` (which may own what only moves) on a detached thread; the error is the system's
// reason when no thread could be made.
template <class Body>
Result<void> start_detached_thread(Body body, std::size_t stack_size = 0) {
    auto owned = std::make_shared<Body>(std::move(body));
    return detail::start_thread([owned] { (*owned)(); }, stack_size, false);
}

// Runs `body` on a new thread with `stack_size` bytes of stack and waits for it to end.
inline Result<void> run_on_own_stack(std::function<void()> body, std::size_t stack_size) {
    return detail::start_thread(std::move(body), stack_size, true);
}

}  // namespace zc
