#pragma once
// The loopback server's shared state, built once by the server thread and shared by reference count.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/app_handle.hpp"

namespace zc {

class ForwardingClient;

// Empty until the window layer's setup puts the application handle in; never emptied again.
class ShellHandleSlot {
public:
    void put(AppHandlePtr handle) {
        std::lock_guard lock(mutex_);
        handle_ = std::move(handle);
    }
    AppHandlePtr get() const {
        std::lock_guard lock(mutex_);
        return handle_;
    }

private:
    mutable std::mutex mutex_;
    AppHandlePtr handle_;
};

struct AppState {
    std::string backend;                      // the backend origin, no trailing "/"
    std::shared_ptr<ForwardingClient> client;  // the one forwarding client of the process
    ShellHandleSlot app;
    // Closes the listening socket (before a restart hands the port to the new copy); the open
    // connections go on.
    std::function<void()> stop_listening;
    // Binds the port again and accepts on it (a restart whose new copy did not start).
    std::function<void()> listen_again;
    // Closes the listening socket and ends serving: the server thread returns.
    std::function<void()> stop_serving;
};

using AppStatePtr = std::shared_ptr<AppState>;

}  // namespace zc
