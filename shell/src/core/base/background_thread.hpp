#pragma once
// The one way the program starts a thread of its own: a body on a new thread, detached, joined by
// its owner, or joined at once, with the system's default stack or a given size.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/result.hpp"

namespace zc {

namespace detail {
// 0 for `stack_size` keeps the system's default; the error is the system's reason.
Result<pthread_t> start_thread(std::function<void()> body, std::size_t stack_size);
}  // namespace detail

// A thread its owner joins, at the latest when the owner lets go of it.
class JoinableThread {
public:
    JoinableThread() = default;
    explicit JoinableThread(pthread_t thread) : thread_(thread) {}
    JoinableThread(JoinableThread&& other) noexcept : thread_(std::exchange(other.thread_, std::nullopt)) {}
    JoinableThread& operator=(JoinableThread&& other) noexcept {
        join();
        thread_ = std::exchange(other.thread_, std::nullopt);
        return *this;
    }
    ~JoinableThread() { join(); }

    void join() {
        if (thread_) pthread_join(*std::exchange(thread_, std::nullopt), nullptr);
    }

private:
    std::optional<pthread_t> thread_;
};

// Starts `body` (which may own what only moves) on a thread of its own.
template <class Body>
Result<JoinableThread> start_joinable_thread(Body body, std::size_t stack_size = 0) {
    auto owned = std::make_shared<Body>(std::move(body));
    auto thread = detail::start_thread([owned] { (*owned)(); }, stack_size);
    if (!thread) return thread.error();
    return JoinableThread(*thread);
}

// Starts `body` on a detached thread.
template <class Body>
Result<void> start_detached_thread(Body body, std::size_t stack_size = 0) {
    auto owned = std::make_shared<Body>(std::move(body));
    auto thread = detail::start_thread([owned] { (*owned)(); }, stack_size);
    if (!thread) return thread.error();
    pthread_detach(*thread);
    return {};
}

// Runs `body` on a new thread with `stack_size` bytes of stack and waits for it to end.
template <class Body>
Result<void> run_on_own_stack(Body body, std::size_t stack_size) {
    auto thread = start_joinable_thread(std::move(body), stack_size);
    if (!thread) return thread.error();
    thread->join();
    return {};
}

}  // namespace zc
