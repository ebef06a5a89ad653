/*
 * Starts a pthread on a heap copy of the function object, which the new thread takes over, runs
 * and frees.
 */
#include "core/base/background_thread.hpp"

#include "core/base/errno_text.hpp"

namespace zc::detail {

namespace {

void* thread_body(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

Result<pthread_t> start_thread(std::function<void()> body, std::size_t stack_size) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size != 0) pthread_attr_setstacksize(&attr, stack_size);
    auto* arg = new std::function<void()>(std::move(body));
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, thread_body, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread exists to take the copy over, so it is freed here; after a success it belongs
        // to the thread.
        delete arg;
        return Error{errno_text(rc)};
    }
    return thread;
}

}  // namespace zc::detail
