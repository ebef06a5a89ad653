#pragma once
// The loopback server's shared state, built once by the server thread and shared by reference count.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/app_handle.hpp"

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
    // Closes the listening socket (before a restart hands the port to the new copy).
    std::function<void()> stop_listening;
};

using AppStatePtr = std::shared_ptr<AppState>;

}  // namespace zc
